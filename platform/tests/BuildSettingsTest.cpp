#include "platform/BuildSettings.h"
#include "platform/PlistValue.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tolvan;

TEST(BuildSettings, EnvironmentNames)
{
    struct Case {
        const char* key;
        const char* name;
    } cases[] = {
        {"ChannelSecretKey", "TOLVAN_CHANNEL_SECRET_KEY"},
        {"GameEntryURL", "TOLVAN_GAME_ENTRY_URL"},
        {"PlatformBaseURLPath", "TOLVAN_PLATFORM_BASE_URL_PATH"},
        {"host", "TOLVAN_HOST"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildSettings::environmentName(c.key), c.name) << c.key;
}

TEST(BuildSettings, FileValuesAndEnvironmentOverrides)
{
    test::TempHome home;
    setenv("TOLVAN_RESOURCES", home.path().c_str(), 1);
    PlistValue settings;
    settings["ChannelAppId"] = "500013";
    settings["Port"] = 8080;
    ASSERT_TRUE(settings.writeFile(home.file("Settings.plist")));

    EXPECT_EQ(BuildSettings::get("ChannelAppId"), "500013");
    EXPECT_EQ(BuildSettings::get("Port"), "8080");
    EXPECT_EQ(BuildSettings::get("Missing", "fallback"), "fallback");
    EXPECT_FALSE(BuildSettings::has("Missing"));

    setenv("TOLVAN_CHANNEL_APP_ID", "777", 1);
    EXPECT_EQ(BuildSettings::get("ChannelAppId"), "777");
    unsetenv("TOLVAN_CHANNEL_APP_ID");
    unsetenv("TOLVAN_RESOURCES");
}
