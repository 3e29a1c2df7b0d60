// A page's WebSocket URLs whose hosts would write header lines of their own into the handshake
// (tests/data/socket-hosts): the runner loads the page with an HTTP proxy in its environment
// that tunnels every name to a server recording what it is asked. The constructor throws
// SyntaxError for those hosts, as browsers do, and nothing reaches the proxy or the server;
// the valid names connect through the proxy. The page then reloads with a socket open and
// goes through its rows again.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ProxyEnvironment.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tolvan::test {
namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SocketHostsPageTest, HostsThatCouldWriteHeaderLinesThrowAndReachNoPeer)
{
    TempHome home;
    const std::string serverLog = home.file("server.log"), proxyLog = home.file("proxy.log");
    LocalServer pages {{"python3", LocalServer::sourcePath("tools/testing/page_server.py"),
                        LocalServer::sourcePath("tools/headless/tests/data/socket-hosts")}};
    LocalServer server {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/raw_socket_server.py"), "record", serverLog}};
    LocalServer proxy {{"/usr/bin/python3", LocalServer::sourcePath("tools/testing/connect_proxy.py"), proxyLog, "--to",
                        std::to_string(server.port())}};
    // The page itself comes straight from its server.
    ProxyEnvironment environment({{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port())}, {"no_proxy", "127.0.0.1"}});
    const std::string port = std::to_string(server.port());
    const ShellCommand page = ShellCommand::run(std::string(TOLVAN_HEADLESS_BIN) + " --frames 480 --timeout 90 "
                                                + pages.url("/index.html?port=" + port) + " 2>/dev/null");
    EXPECT_EQ(page.status, 0) << page.out;
    std::vector<std::string> lines;
    std::istringstream stream(page.out);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("JS:INFO:hosts: ", 0) == 0)
            lines.push_back(line.substr(std::string("JS:INFO:hosts: ").size()));
    const std::vector<std::string> rows = {"crlf SyntaxError",     "nul SyntaxError",         "space SyntaxError",
                                           "escaped SyntaxError",  "ipv6 open close 1006", "punycode open close 1006"};
    // The rows, the reload (the runtime stops with a socket open), the rows again.
    std::vector<std::string> expected = rows;
    expected.push_back("reloading with a socket open");
    expected.insert(expected.end(), rows.begin(), rows.end());
    expected.push_back("done");
    EXPECT_EQ(lines, expected) << page.out;

    std::string records = "\n" + fileText(proxyLog) + fileText(serverLog);
    std::transform(records.begin(), records.end(), records.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(records.find("x-injected"), std::string::npos) << records;
    EXPECT_EQ(records.find("trusted.example"), std::string::npos) << records;
    // The server's request of each valid name, and nothing else: one tunnel and one request
    // of each socket. (GIO's proxy client names an IPv6 destination without its brackets: not
    // checked.)
    for (const std::string& line : {"connect xn--bcher-kva.example:" + port + " ", "host: xn--bcher-kva.example:" + port + "\n",
                                    "host: [::1]:" + port + "\n"})
        EXPECT_NE(records.find("\n" + line), std::string::npos) << line << "\n" << records;
    size_t heads = 0;
    for (size_t at = records.find(" http/1."); at != std::string::npos; at = records.find(" http/1.", at + 1))
        ++heads;
    EXPECT_EQ(heads, 10u) << records;
}

} // namespace
} // namespace tolvan::test
