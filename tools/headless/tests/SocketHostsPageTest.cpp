// A page's URLs whose hosts would write header lines of their own into a request, or name
// hosts and ports no peer may be asked for (tests/data/socket-hosts): the runner loads the
// page with an HTTP proxy in its environment that tunnels every name to a server recording
// what it is asked. For those hosts the WebSocket constructor throws SyntaxError, as browsers'
// does, the script request and the image fail as network errors, and nothing reaches the
// proxy or the server; the valid names reach them. The page then reloads with a socket open
// and goes through its rows again.

#include "tools/testing/LocalServer.h"
#include "tools/testing/ProxyEnvironment.h"
#include "tools/testing/RecordedRequests.h"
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
    struct Row {
        const char* label;
        const char* socket;
        const char* request; // the proxy answers 405 to any request that is not a tunnel
    };
    const Row table[] = {
        {"crlf", "SyntaxError", "error 0"},
        {"nul", "SyntaxError", "error 0"},
        {"space", "SyntaxError", "error 0"},
        {"escaped", "SyntaxError", "error 0"},
        {"ipv6", "open close 1006", "error 405"},
        {"punycode", "open close 1006", "error 405"},
        {"port 0", "SyntaxError", "error 0"},
        {"percent", "SyntaxError", "error 0"},
        {"empty punycode", "SyntaxError", "error 0"},
        {"control punycode", "SyntaxError", "error 0"},
        {"ascii punycode", "SyntaxError", "error 0"},
        // Joiners out of their context: another name once dropped.
        {"joiner", "SyntaxError", "error 0"},
        {"non-joiner", "SyntaxError", "error 0"},
        // The backslash ends the host: what follows it is the path.
        {"backslash", "open close 1006", "error 405"},
    };
    std::vector<std::string> rows;
    for (const Row& row : table) {
        rows.push_back(std::string(row.label) + " " + row.socket);
        rows.push_back(std::string(row.label) + " xhr " + row.request);
        rows.push_back(std::string(row.label) + " image error");
    }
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
    // What the proxy and the server were asked, each valid name twice (once a load of the
    // page), and nothing else: a tunnel and a request of each socket, a request of each
    // script request and image.
    std::vector<std::string> valid;
    for (const std::string& authority : {"[::1]:" + port, "xn--bcher-kva.example:" + port}) {
        for (const std::string& line : {"connect " + authority + " http/1.0", std::string("get / http/1.1"), "get http://" + authority + "/xhr http/1.1",
                                       "get http://" + authority + "/image http/1.1"})
            valid.insert(valid.end(), 2, line);
    }
    const std::string backslashed = "get http://xn--bcher-kva.example:" + port + "/@probe.invalid/";
    for (const std::string& line : {"connect xn--bcher-kva.example:" + port + " http/1.0", std::string("get /@probe.invalid/ http/1.1"),
                                   backslashed + "xhr http/1.1", backslashed + "image http/1.1"})
        valid.insert(valid.end(), 2, line);
    // The socket the page reloads with.
    valid.push_back("connect xn--bcher-kva.example:" + port + " http/1.0");
    valid.push_back("get / http/1.1");
    std::sort(valid.begin(), valid.end());
    EXPECT_EQ(recordedRequestLines(records), valid) << records;
}

} // namespace
} // namespace tolvan::test
