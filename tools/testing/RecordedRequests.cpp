/*
 * Scans a log line by line, keeping the first line of each head in a comparable form.
 */
#include "tools/testing/RecordedRequests.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

namespace tolvan::test {

std::vector<std::string> recordedRequestLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream stream(log);
    bool opensHead = true;
    // The step also runs after continue, so a line opens a head only when the one before it was
    // empty.
    for (std::string line; std::getline(stream, line); opensHead = line.empty()) {
        if (!opensHead || line.empty())
            continue;
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
        constexpr std::string_view kBareIpv6 = "connect ::";
        if (line.rfind(kBareIpv6, 0) == 0) {
            // For "connect ::1:80 http/1.1" the last colon before the second space is at 11,
            // giving "connect [::1]:80 http/1.1".
            const size_t port = line.rfind(':', line.find(' ', kBareIpv6.size()));
            line = "connect [" + line.substr(8, port - 8) + "]" + line.substr(port);
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace tolvan::test
