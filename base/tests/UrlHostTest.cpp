#include "base/UrlHost.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <memory>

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
        // A joiner may stand only after a virama, a non-joiner also between letters that join
        // across it: between Latin letters, alone, between Arabic letters (a joiner) or after
        // a Devanagari consonant, it refuses the name, which GLib's mapping would drop ("ab").
        {"a\u200Db.example", nullptr},
        {"a\u200Cb.example", nullptr},
        {"\u200D.example", nullptr},
        {"\u0628\u200D\u0628.example", nullptr},
        {"\u0915\u200D\u0937.example", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> wire = UrlHost::forWire(c.host);
        EXPECT_EQ(wire.value_or("(refused)"), c.wire ? c.wire : "(refused)") << c.host;
    }
    EXPECT_FALSE(UrlHost::forWire(std::string_view("a\0b", 3)));
    // After a Devanagari virama, and a non-joiner between Arabic beh and heh, which join.
    // The joiner goes to the wire: the host is not the one named without it.
    for (const char* kept : {"\u0915\u094D\u200D\u0937.example", "\u0915\u094D\u200C\u0937.example", "\u0628\u200C\u0647.example"}) {
        const std::optional<std::string> wire = UrlHost::forWire(kept);
        ASSERT_TRUE(wire) << kept;
        std::string without = kept;
        without.erase(without.find("\xE2\x80"), 3); // the joiner
        EXPECT_NE(*wire, UrlHost::forWire(without).value_or("")) << kept;
        const std::unique_ptr<char, decltype(&g_free)> unicode {g_hostname_to_unicode(wire->c_str()), &g_free};
        EXPECT_STREQ(unicode.get(), kept) << *wire;
    }
}
