/*
 * Runs ShareVale against an NB.plist and channel folder made for the test, the "sdk-test" user
 * defaults suite and the keychain. The tests check which source a value comes from, when it is
 * read and what a later store still finds, with a new ShareVale over the same suite standing in
 * for the next run. The last test leaves ShareVale aside and checks how NBEndpointTable joins
 * environment settings and fixed paths into addresses.
 */
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBKeyChain.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/tests/support/SdkTestEnvironment.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace tolvan;

namespace {

class ShareValeTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::SdkResources resources;

    void SetUp() override
    {
        resources.writeNBPlist({{"NORBEL_APPKEY", PlistValue("key-1")},
                                {"NORBEL_GAMEID", PlistValue("1001")},
                                {"NORBEL_APPID", PlistValue(int64_t(2001))},
                                {"NORBEL_AGENT", PlistValue("agent-7")}});
    }

    // Each call builds a new object over the same suite, so values held only in one object are not
    // seen by the next, while persisted ones are.
    std::unique_ptr<ShareVale> store() { return std::make_unique<ShareVale>(UserDefaults::suite("sdk-test")); }
};

} // namespace

TEST_F(ShareValeTest, ConfigurationComesFromNBPlist)
{
    auto share = store();
    EXPECT_EQ(share->appKey(), "key-1");
    EXPECT_EQ(share->gameID(), "1001");
    // The plist holds this one as the integer 2001, yet the getter hands back text.
    EXPECT_EQ(share->appID(), "2001");
    EXPECT_EQ(share->phoneType(), "3");
    EXPECT_EQ(ShareVale::getNBPlist().find("NORBEL_AGENT")->toString(), "agent-7");

    // Kept once read, even when the file changes.
    resources.writeNBPlist({{"NORBEL_GAMEID", PlistValue("9999")}});
    EXPECT_EQ(share->gameID(), "1001");
    // A key the file lacks is read again next time.
    auto fresh = store();
    // The rewrite replaced the whole file, so NORBEL_APPKEY is gone and a store that has not read
    // it before finds nothing.
    EXPECT_FALSE(fresh->appKey().has_value());
    resources.writeNBPlist({{"NORBEL_APPKEY", PlistValue("key-2")}});
    EXPECT_EQ(fresh->appKey(), "key-2");
}

TEST_F(ShareValeTest, ChannelIdComesFromTheChannelFolderOrTheAgent)
{
    struct Case {
        const char* name;
        bool folder;
        std::optional<std::string> entry;
        std::optional<std::string> expected;
    } cases[] = {
        {"entry with a space and a line feed", true, std::string(" 1234\n"), std::string("1234")},
        {"a tab stays", true, std::string("12\t34"), std::string("12\t34")},
        {"no folder", false, std::nullopt, std::string("agent-7")},
        {"empty folder", true, std::nullopt, std::string("agent-7")},
    };
    for (const auto& c : cases) {
        // Points TOLVAN_RESOURCES at a new folder for this case; its destructor puts the fixture's
        // folder back, so no channel entry carries over to the next case.
        test::SdkResources own;
        own.writeNBPlist({{"NORBEL_AGENT", PlistValue("agent-7")}});
        if (c.folder)
            own.makeChannelFolder(c.entry);
        EXPECT_EQ(store()->chanelid(), c.expected) << c.name;
    }
    // With neither NB.plist nor a channel folder here, both sources fail and no id comes back.
    test::SdkResources bare;
    EXPECT_FALSE(store()->chanelid().has_value());
}

TEST_F(ShareValeTest, DeviceIdIsOneKeychainUuidAcrossRuns)
{
    std::string first = store()->idfaStr().value();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << first;
    EXPECT_NE(first, "00000000-0000-0000-0000-000000000000");
    // A second store over the same home: what a second run of the process sees.
    EXPECT_EQ(store()->idfaStr(), first);
    // Returns the stored id rather than a new one on each call.
    EXPECT_EQ(ShareVale::createUUID(), first);
    EXPECT_EQ(NBKeyChain::load("com.norbelsdk.app.game"), first);

    // An empty stored value counts as no id: the next read makes a new one and keeps it.
    NBKeyChain::save("com.norbelsdk.app.game", std::string());
    std::string replaced = store()->idfaStr().value();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(store()->idfaStr(), replaced);
}

TEST_F(ShareValeTest, SessionValuesPersistWhereTheyShould)
{
    {
        auto share = store();
        EXPECT_EQ(share->loginStyle(), 0u);
        EXPECT_FALSE(share->isNotAutoLogin());
        EXPECT_FALSE(share->userName().has_value());
        EXPECT_TRUE(share->sid().isNull());

        share->setLoginStyle(2);
        share->setUserName(std::string("player"));
        share->setSid(PlistValue(int64_t(77)));
        share->setIsRz(PlistValue("1"));
        share->setSubUserName(std::string("alt"));
        share->setNoticeId(PlistValue(int64_t(5)));
        share->setIsNotAutoLogin(true);
        share->setPassWord(std::string("pa55-word"));
        share->setLoginToken(std::string("token-xyz"));
        share->setIsHideSuspend(true);
        share->setIosWapBoxUrl(std::string("http://box"));
        share->setXiaohao_id(PlistValue(int64_t(3)));
        share->setXiaohao_nickName(std::string("nick"));
    }
    // The first store ended with its block, so what it held only in its own fields is gone before
    // the checks below.
    UserDefaults::suite("sdk-test")->reload();
    auto share = store();
    EXPECT_EQ(share->loginStyle(), 2u);
    EXPECT_EQ(share->userName(), "player");
    EXPECT_EQ(share->sid(), PlistValue(int64_t(77)));
    EXPECT_EQ(share->isRz(), PlistValue("1"));
    EXPECT_EQ(share->subUserName(), "alt");
    EXPECT_EQ(share->noticeId(), PlistValue(int64_t(5)));
    EXPECT_TRUE(share->isNotAutoLogin());
    EXPECT_EQ(share->passWord(), "pa55-word");
    EXPECT_EQ(share->loginToken(), "token-xyz");
    // The four values set last live only as long as the store that took them, so a new one reports
    // false, nothing or null.
    EXPECT_FALSE(share->isHideSuspend());
    EXPECT_FALSE(share->iosWapBoxUrl().has_value());
    EXPECT_TRUE(share->xiaohao_id().isNull());
    EXPECT_FALSE(share->xiaohao_nickName().has_value());

    // Credentials never reach the user defaults file.
    std::stringstream defaults;
    defaults << std::ifstream(UserDefaults::suite("sdk-test")->path()).rdbuf();
    // Finding this key proves that the file was really read; without it the two absence checks
    // below would also pass on an empty string.
    EXPECT_NE(defaults.str().find("NB_username"), std::string::npos);
    EXPECT_EQ(defaults.str().find("pa55-word"), std::string::npos);
    EXPECT_EQ(defaults.str().find("token-xyz"), std::string::npos);

    // Writing nothing removes.
    share->setUserName(std::nullopt);
    share->setPassWord(std::nullopt);
    share->setSid(PlistValue());
    EXPECT_FALSE(share->userName().has_value());
    // Checks the suite itself, since the key must be gone and not just hold empty text.
    EXPECT_FALSE(UserDefaults::suite("sdk-test")->contains("NB_username"));
    EXPECT_FALSE(share->passWord().has_value());
    EXPECT_TRUE(share->sid().isNull());
}

TEST_F(ShareValeTest, EndpointTable)
{
    setenv("TOLVAN_PLATFORM_SERVICE_URL", "https://platform.example", 1);
    setenv("TOLVAN_PLATFORM_REFERER_HOST", "pay.example", 1);
    EXPECT_EQ(NBEndpointTable::value(0), "3");
    EXPECT_EQ(NBEndpointTable::baseUrl(), "https://platform.example/sdkapicoupon2/");
    setenv("TOLVAN_PLATFORM_SERVICE_URL", "https://platform.example/", 1);
    // A trailing slash on the service URL gives the same base, not a doubled slash.
    EXPECT_EQ(NBEndpointTable::baseUrl(), "https://platform.example/sdkapicoupon2/");
    EXPECT_EQ(NBEndpointTable::value(NBEndpoint::BoxScheme), "tarnBox://");
    EXPECT_EQ(NBEndpointTable::value(NBEndpoint::RefererHost), "pay.example://");
    EXPECT_EQ(NBEndpointTable::value(6), "Index/adddllog");
    EXPECT_EQ(NBEndpointTable::value(NBEndpoint::PhoneCodeLogin), "Login/telregister");
    EXPECT_EQ(NBEndpointTable::value(NBEndpoint::SdkInfo), "Service/getkefu");
    EXPECT_EQ(NBEndpointTable::value(NBEndpoint::AppPayOther), "AlipayappotherBillion/apppay");
    EXPECT_EQ(NBEndpointTable::value(70), "User/yinsi");
    // An index without an entry gives empty text instead of failing.
    EXPECT_EQ(NBEndpointTable::value(71), "");
    EXPECT_EQ(NBEndpointTable::url(NBEndpoint::Logout), "https://platform.example/sdkapicoupon2/login/logout");
    // EXPECT failures do not leave the test early, so this cleanup still runs after one; an ASSERT
    // above would skip it.
    unsetenv("TOLVAN_PLATFORM_SERVICE_URL");
    unsetenv("TOLVAN_PLATFORM_REFERER_HOST");
}
