/*
 * Checks that stored secrets come back by service and account, whether they are kept by a Secret
 * Service or in the fallback file. The fixture's tests pin the file store through an environment
 * variable, while the later ones remove that variable so that the store is chosen by what answers.
 * The last test plugs in an in-memory service whose refusals can be switched on. Environment and
 * chosen store belong to the whole process, so each test sets what it depends on before its first
 * call.
 */
#include "platform/Keychain.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace tolvan;

namespace {

class KeychainTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and calls this after the members exist, so the
    // temporary home is in place before any keychain call. The variable stays set afterwards,
    // which is why tests of the automatic choice unset it themselves.
    void SetUp() override { setenv("TOLVAN_KEYCHAIN_STORE", "file", 1); }
    test::TempHome home;
};

} // namespace

TEST_F(KeychainTest, FileStoreSavesReplacesAndRemovesPerServiceAndAccount)
{
    ASSERT_TRUE(Keychain::usesFallbackFile());
    EXPECT_FALSE(Keychain::load("svc", "acct").has_value());
    // Removing an item that was never saved counts as success.
    EXPECT_TRUE(Keychain::remove("svc", "acct"));

    ASSERT_TRUE(Keychain::save("svc", "acct", "first"));
    ASSERT_TRUE(Keychain::save("svc", "other", "kept"));
    ASSERT_TRUE(Keychain::save("svc", "acct", "密码 second"));
    EXPECT_EQ(Keychain::load("svc", "acct"), "密码 second");
    EXPECT_EQ(Keychain::load("svc", "other"), "kept");
    // "other" exists as an account but not as a service, so a lookup that matched on the account
    // alone, or mixed up the two parts, would show here.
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
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    // rfind with position 0 can match only at the start, so 0 means that the path begins with the
    // temporary home and no real user file is touched.
    EXPECT_EQ(Keychain::fallbackFilePath().rfind(home.path(), 0), 0u);

    // 0xff and 0xfe never occur in UTF-8. The refused save must also leave no item behind.
    EXPECT_FALSE(Keychain::save("svc", "bytes", std::string("\xff\xfe", 2)));
    EXPECT_FALSE(Keychain::load("svc", "bytes").has_value());
}

TEST_F(KeychainTest, DamagedFileReadsAsNoItems)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the load reads it.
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
    // The statement runs in a child process, so its unsetenv calls don't reach this one. The exit
    // code carries the three checks out, and the text is matched against the child's stderr.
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

namespace {

// A Secret Service held in memory that can refuse lookups or saves.
struct FakeSecretService {
    bool refuseLookups = false;
    bool refuseSaves = false;
    std::map<std::pair<std::string, std::string>, std::string> items;

    Keychain::SecretService calls()
    {
        Keychain::SecretService service;
        // The closures hold a pointer to this object, so it must outlive their use. A missing item
        // returns nothing and leaves the error untouched; only a refusal fills it, which lets a
        // caller tell the two apart.
        service.lookup = [this](const std::string& name, const std::string& account, std::string& error) {
            std::optional<std::string> found;
            if (refuseLookups)
                error = "lookups refused";
            else if (auto it = items.find({name, account}); it != items.end())
                found = it->second;
            return found;
        };
        service.store = [this](const std::string& name, const std::string& account, const std::string& secret,
                               std::string& error) {
            if (refuseSaves) {
                error = "collection is locked";
                return false;
            }
            items[{name, account}] = secret;
            return true;
        };
        service.clear = [this](const std::string& name, const std::string& account, std::string&) {
            items.erase({name, account});
            return true;
        };
        return service;
    }
};

} // namespace

TEST(KeychainSecretServiceTest, ItemsTheServiceRefusesGoToTheFileAndSurviveARestart)
{
    struct Case {
        const char* name;
        bool refuseLookups;
        bool refuseSaves;
        bool inService; // the items end up in the service
        bool inFile;    // ... or in the 0600 file
        const char* warning;
    };
    const Case cases[] = {
        {"a working service", false, false, true, false, nullptr},
        {"a service that refuses saves", false, true, false, true, "refuses to save (collection is locked)"},
        {"a service that refuses lookups", true, false, false, true, "no Secret Service answers (lookups refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        unsetenv("TOLVAN_KEYCHAIN_STORE");
        FakeSecretService service {c.refuseLookups, c.refuseSaves, {}};
        Keychain::setSecretServiceForTesting(service.calls());

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(Keychain::save("device", "uuid", "6F1C-A2"));
        ASSERT_TRUE(Keychain::save("login", "password", "密码-7"));
        // Saving the same pair again checks replacement, and gives a store that warns on every
        // save the chance to be caught by the count below.
        ASSERT_TRUE(Keychain::save("login", "password", "密码-8"));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Keychain::load("device", "uuid"), "6F1C-A2");
        EXPECT_EQ(Keychain::load("login", "password"), "密码-8");
        EXPECT_EQ(service.items.count({"login", "password"}) == 1, c.inService);
        struct stat info {};
        const bool fileMade = stat(Keychain::fallbackFilePath().c_str(), &info) == 0;
        EXPECT_EQ(fileMade, c.inFile);
        if (fileMade) {
            EXPECT_EQ(info.st_mode & 0777, 0600);
        }
        if (c.warning) {
            const size_t at = log.find(c.warning);
            EXPECT_NE(at, std::string::npos) << log;
            // The search resumes one past the first match, so a second copy of the warning fails.
            EXPECT_EQ(log.find(c.warning, at + 1), std::string::npos) << "said once: " << log;
        } else {
            EXPECT_EQ(log.find("Keychain"), std::string::npos) << log;
        }

        // The next launch: the store is chosen afresh and finds the same items.
        Keychain::setSecretServiceForTesting(service.calls());
        // The fake keeps its items across the second installation, so they must be found again in
        // whichever store took them.
        EXPECT_EQ(Keychain::load("device", "uuid"), "6F1C-A2");
        EXPECT_EQ(Keychain::load("login", "password"), "密码-8");
        EXPECT_TRUE(Keychain::remove("login", "password"));
        EXPECT_FALSE(Keychain::load("login", "password").has_value());
        EXPECT_EQ(Keychain::load("device", "uuid"), "6F1C-A2");
    }
    // Takes out the closures, which point at a fake that ended with its loop pass.
    Keychain::setSecretServiceForTesting(std::nullopt);
}
