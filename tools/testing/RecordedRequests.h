#pragma once
// What the recording peers (connect_proxy.py, and raw_socket_server.py in its record mode) were
// asked, read back from their logs, where each request's head ends with an empty line.

#include <string>
#include <vector>

namespace tolvan::test {

// The request line of each head in `log` (one log or several joined), in lower case and
// sorted. GIO's proxy client names an IPv6 destination without its brackets ("CONNECT ::1:80"):
// such a line is given with them, as every other client writes it.
std::vector<std::string> recordedRequestLines(const std::string& log);

} // namespace tolvan::test
