#include "platform/Keychain.h"

#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace tolvan;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TOLVAN_KEYCHAIN_STORE", "file", 1); }
    test::TempHome home;
};

} // namespace

TEST_F(KeychainTest, FileStoreSavesReplacesAndRemovesPerServiceAndAccount)
{
    ASSERT_TRUE(Keychain::usesFallbackFile());
    EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
    EXPECT_TRUE(Keychain::remove("svc", "acct"));

    ASSERT_TRUE(Keychain::save("svc", "acct", "first"));
    ASSERT_TRUE(Keychain::save("svc", "other", "kept"));
    ASSERT_TRUE(Keychain::save("svc", "acct", "密码 second"));
    EXPECT_EQ(Keychain::load("svc", "acct"), "密码 second");
    EXPECT_EQ(Keychain::load("svc", "other"), "kept");
    EXPECT_FALSE(Keychain::load("other", "acct").has_value());

    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
    EXPECT_EQ(Keychain::load("svc", "other"), "kept");

    // Empty text is an item of its own, unlike no item.
    ASSERT_TRUE(Keychain::save("svc", "empty", ""));
    EXPECT_EQ(Keychain::load("svc", "empty"), "");
}

TEST_F(KeychainTest, FileIsReadableOnlyByTheUserAndRefusesNonText)
{
    ASSERT_TRUE(Keychain::save("svc", "acct", "secret"));
    struct stat info {};
    ASSERT_EQ(stat(Keychain::fallbackFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(Keychain::fallbackFilePath().rfind(home.path(), 0), 0u);

    EXPECT_FALSE(Keychain::save("svc", "bytes", std::string("\xff\xfe", 2)));
    EXPECT_FALSE(Keychain::load("svc", "bytes").has_value());
}

TEST_F(KeychainTest, DamagedFileReadsAsNoItems)
{
    std::ofstream(Keychain::fallbackFilePath()) << "not a property list";
    EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
    ASSERT_TRUE(Keychain::save("svc", "acct", "again"));
    EXPECT_EQ(Keychain::load("svc", "acct"), "again");
}

TEST(KeychainStoreChoice, WithoutASessionBusItemsGoToTheFileWithOneWarning)
{
    // A fresh process, so that the store is chosen again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempHome home;
    EXPECT_EXIT(
        {
            unsetenv("TOLVAN_KEYCHAIN_STORE");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            bool saved = Keychain::save("svc", "acct", "value");
            bool found = Keychain::load("svc", "acct") == "value";
            std::exit(Keychain::usesFallbackFile() && saved && found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no Secret Service answers");
}
