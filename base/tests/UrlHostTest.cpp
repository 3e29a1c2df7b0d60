#include "base/UrlHost.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(UrlHost, NamesOnTheWireOrNone)
{
    struct Case {
        const char* host;
        const char* wire; // null when refused
    } cases[] = {
        {"example.com", "example.com"},
        {"Bücher.example", "xn--bcher-kva.example"},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"XN--0CA.example", "xn--0ca.example"},
        {"xn--ls8h.example", "xn--ls8h.example"},
        {"::1", "::1"},
        {"127.0.0.1", "127.0.0.1"},
        // Punycode labels that decode to nothing, to a control character, to ASCII alone, or
        // to a label that maps to another.
        {"xn--", nullptr},
        {"xn--a.example", nullptr},
        {"a.xn--a-.example", nullptr},
        {"xn--a-ecp.example", nullptr},
        {"xn--1ug.example", nullptr},
        {"a%b", nullptr},
        {"a%25b", nullptr},
        {"a\\b", nullptr},
        {"a\r\nb", nullptr},
        // A full-width percent sign is "%" once mapped to ASCII.
        {"a\xEF\xBC\x85" "b", nullptr},
        {"fe80::1%eth0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> wire = UrlHost::forWire(c.host);
        EXPECT_EQ(wire.value_or("(refused)"), c.wire ? c.wire : "(refused)") << c.host;
    }
    EXPECT_FALSE(UrlHost::forWire(std::string_view("a\0b", 3)));
}
