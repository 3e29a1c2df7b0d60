// The proxy a connection takes, from the variables of the environment, case by case.

#include "platform/ProxyChoice.h"
#include "tools/testing/ProxyEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace tolvan;

namespace {

// Runs a table of environments through proxyForHost and compares the proxy it picks for a scheme
// and host. The rows differ in small steps, so a failing one points at a single rule: precedence,
// letter case, empty values or the matching of exceptions.
TEST(ProxyChoiceTest, TheSchemesVariableThenAllProxyUnlessNoProxyNamesTheHost)
{
    struct Case {
        std::map<std::string, std::string> environment;
        const char* scheme;
        const char* host;
        // An empty string means that no proxy is used.
        const char* expected;
    };
    const Case cases[] = {
        {{}, "https", "example.com", ""},
        {{{"https_proxy", "http://p:3128"}}, "https", "example.com", "http://p:3128"},
        {{{"HTTPS_PROXY", "p:3128"}}, "https", "example.com", "http://p:3128"},
        {{{"https_proxy", "http://p:3128"}}, "http", "example.com", ""},
        {{{"http_proxy", "http://p:3128"}}, "http", "example.com", "http://p:3128"},
        // HTTP_PROXY can come from a request's "Proxy:" header in a CGI program: never read.
        {{{"HTTP_PROXY", "http://p:3128"}}, "http", "example.com", ""},
        {{{"all_proxy", "socks5h://s:1080"}}, "https", "example.com", "socks5h://s:1080"},
        {{{"ALL_PROXY", "http://a:1"}}, "http", "example.com", "http://a:1"},
        {{{"https_proxy", "http://p:1"}, {"all_proxy", "http://a:1"}}, "https", "example.com", "http://p:1"},
        // Set but empty counts as unset, as libcurl reads the variables.
        {{{"https_proxy", ""}, {"all_proxy", "http://a:1"}}, "https", "example.com", "http://a:1"},
        {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://p:1"}}, "https", "example.com", "http://p:1"},
        {{{"all_proxy", ""}, {"ALL_PROXY", "http://a:1"}}, "http", "example.com", "http://a:1"},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", ""}, {"NO_PROXY", "example.com"}}, "https", "example.com", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "*"}}, "https", "example.com", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "other.org, example.com"}}, "https", "example.com", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", ".example.com"}}, "https", "game.Example.com", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "example.com"}}, "https", "game.example.com.", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "example.com"}}, "https", "badexample.com", "http://a:1"},
        {{{"all_proxy", "http://a:1"}, {"NO_PROXY", "example.com"}}, "https", "example.com", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "other.org"}, {"NO_PROXY", "example.com"}}, "https", "example.com",
         "http://a:1"},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "127.0.0.1"}}, "http", "127.0.0.1", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8 192.168.1.1"}}, "http", "10.2.3.4", ""},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8"}}, "http", "11.2.3.4", "http://a:1"},
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "::1"}}, "http", "[::1]", ""},
        // An address is not a name under a listed name.
        {{{"all_proxy", "http://a:1"}, {"no_proxy", "0.1"}}, "http", "10.0.0.1", "http://a:1"},
    };
    for (const Case& c : cases) {
        // Made anew inside the loop, so its lifetime is one row and it is in place before the
        // choice is asked for.
        test::ProxyEnvironment environment(c.environment);
        std::string label;
        for (const auto& [name, value] : c.environment)
            label += name + "=" + value + " ";
        // The rows have no names, so the label spells out the variables that were set, followed by
        // scheme and host.
        EXPECT_EQ(proxyForHost(c.scheme, c.host), c.expected) << label << c.scheme << " " << c.host;
    }
}

} // namespace
