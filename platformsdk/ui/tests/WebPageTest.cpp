#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebPolicy.h"

#include <gtest/gtest.h>

using namespace tolvan;

TEST(WebPageTest, NavigationStaysOnTheWeb)
{
    using D = NBWebPolicy::Decision;
    struct Case {
        const char* url;
        D expected;
    } cases[] = {
        {"https://example.com/Agreement/rw?sid=1", D::Load},
        {"HTTP://example.com/", D::Load},
        {"about:blank", D::Load},
        {"norbel://rw", D::OpenBoxApp},
        {"https://example.com/go?to=norbel://rw", D::OpenBoxApp},
        {"file:///etc/passwd", D::Refuse},
        {"javascript:alert(1)", D::Refuse},
        {"tarnBox://quickLogin&1", D::Refuse}, // the box app opens through the opener, not in the view
        {"data:text/html,<b>x</b>", D::Refuse},
        {"", D::Refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBWebPolicy::decide(c.url), c.expected) << c.url;
    }
}

TEST(WebPageTest, OnlyWebAndBoxAddressesLeaveTheSdk)
{
    std::vector<std::string> opened;
    NBUrlOpener::setHandler([&](const std::string& url) { opened.push_back(url); });
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.com/", true},
        {"http://example.com/", true},
        {"tarnBox://fanliURL", true},
        {"TARNBOX://quickLogin&7", true},
        {"file:///home/user/.ssh/id_rsa", false},
        {"smb://host/share", false},
        {"tarnBoxevil://x", false},
        {"https://example.com/a b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBUrlOpener::open(c.url), c.allowed) << c.url;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/", "http://example.com/", "tarnBox://fanliURL",
                                                "TARNBOX://quickLogin&7"}));
    NBUrlOpener::setHandler({});
    EXPECT_FALSE(NBUrlOpener::open("https://example.com/"));
}
