#include "base/FrameTasks.h"
#include "base/WorkerPool.h"
#include "platform/PlistValue.h"
#include "platform/UserDefaults.h"
#include "runtime/io/LocalStorage.h"
#include "runtime/io/SessionStorage.h"
#include "tools/testing/TempHome.h"
#include "tools/testing/Uninterrupted.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvan;

namespace {

class StorageTest : public ::testing::Test {
protected:
    void TearDown() override { closeLocalStorage(); }

    std::vector<std::string> preferenceFiles()
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(home.file("Library/Preferences").c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    test::TempHome home;
};

} // namespace

TEST_F(StorageTest, IdentificationOfAGame)
{
    struct Case {
        const char* url;
        bool miniGame;
        const char* option;
        const char* identification;
    };
    const Case cases[] = {
        {"https://Game.Example:8443/app/index.html?x#y", false, "", "game.example:8443"},
        {"https://game.example?x=1", false, "", "game.example"},
        {"https://user:Secret@Game.Example/app/", false, "", "game.example"},
        {"not a url", false, "", ""},
        {"", true, "mini.game", "mini.game"},
        {"", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(storageIdentification(c.url, c.miniGame, c.option), c.identification);
    }
}

TEST_F(StorageTest, LocalValuesSurviveARestartOfTheProcess)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process: the game sets its values and the process ends without any
        // shutdown of ours.
        openLocalStorage("https://user:pw@game.example/index.html", false, "");
        currentLocalStorage()->setItem("score", "42");
        currentLocalStorage()->setItem("gone", "x");
        currentLocalStorage()->removeItem("gone");
        currentSessionStorage()->setItem("session", "only here");
        _exit(0);
    }
    int status = 0;
    test::uninterrupted([&] { return waitpid(child, &status, 0); });
    ASSERT_TRUE(WIFEXITED(status));

    openLocalStorage("https://game.example/other/page.html", false, "");
    LocalStorage& local = *currentLocalStorage();
    EXPECT_EQ(local.getItem("score"), "42");
    EXPECT_EQ(local.getItem("gone"), std::nullopt);
    EXPECT_EQ(currentSessionStorage()->getItem("session"), std::nullopt);
    EXPECT_EQ(local.getItemKeyList(), "[\"score\"]");
    for (const std::string& name : preferenceFiles()) {
        EXPECT_EQ(name.find("user"), std::string::npos) << name;
        EXPECT_EQ(name.find("pw"), std::string::npos) << name;
    }

    local.removeItem("never set");
    local.setItem("k", "undefined");
    EXPECT_EQ(local.getItem("k"), "undefined");
    local.clear();
    EXPECT_EQ(local.getItem("score"), std::nullopt);
    EXPECT_EQ(local.getItem("k"), std::nullopt);
    EXPECT_EQ(local.getItemKeyList(), "[]");
}

TEST_F(StorageTest, StoresAreKeptApartByIdentification)
{
    openLocalStorage("https://a.example/index.html", false, "");
    currentLocalStorage()->setItem("k", "a");
    currentSessionStorage()->setItem("s", "a");
    closeLocalStorage();
    EXPECT_EQ(currentLocalStorage(), nullptr);
    EXPECT_EQ(currentSessionStorage(), nullptr);

    openLocalStorage("https://b.example/index.html", false, "");
    EXPECT_EQ(currentLocalStorage()->getItem("k"), std::nullopt);
    EXPECT_EQ(currentSessionStorage()->getItem("s"), std::nullopt);
    closeLocalStorage();

    // A reload of the same game finds its session values again.
    openLocalStorage("https://a.example/elsewhere.html", false, "");
    EXPECT_EQ(currentLocalStorage()->getItem("k"), "a");
    EXPECT_EQ(currentSessionStorage()->getItem("s"), "a");
    currentSessionStorage()->removeItem("s");
    EXPECT_EQ(currentSessionStorage()->getItem("s"), std::nullopt);
    currentSessionStorage()->setItem("t", "1");
    currentSessionStorage()->clear();
    EXPECT_EQ(currentSessionStorage()->getItem("t"), std::nullopt);
}

TEST_F(StorageTest, AwkwardValuesSurviveAReload)
{
    const std::string values[] = {std::string("nul\0inside", 10), "ctrl\x01\x1f", "<xml>&amp;</xml>", "\xE4\xB8\xAD\xE6\x96\x87", ""};
    openLocalStorage("", true, "awkward");
    int n = 0;
    for (const std::string& value : values)
        currentLocalStorage()->setItem("k" + std::to_string(n++), value);
    currentLocalStorage()->setItem("plain", "kept");
    closeLocalStorage();
    UserDefaults::suite("awkward")->reload();
    openLocalStorage("", true, "awkward");
    n = 0;
    for (const std::string& value : values)
        EXPECT_EQ(currentLocalStorage()->getItem("k" + std::to_string(n++)), value) << n;
    EXPECT_EQ(currentLocalStorage()->getItem("plain"), "kept");
}

TEST_F(StorageTest, ChangesOfOneFrameAreWrittenOnceAfterIt)
{
    // Whether the file holds `key` now (another process's view of the store).
    auto stored = [](const std::string& path, const std::string& key) {
        auto file = PlistValue::readFile(path);
        return file && file->dict() && file->dict()->count(key) > 0;
    };
    createWorkerPool(); // the frame queue
    openLocalStorage("https://game.example/index.html", false, "");
    LocalStorage& local = *currentLocalStorage();
    const std::string path = UserDefaults::suite("game.example")->path();
    local.setItem("a", "1");
    local.setItem("b", std::string(100000, 'x'));
    local.removeItem("a");
    // The game reads its changes back at once; the file waits for the end of the frame.
    EXPECT_EQ(local.getItem("a"), std::nullopt);
    EXPECT_EQ(local.getItem("b")->size(), 100000u);
    EXPECT_FALSE(stored(path, "b"));
    runFrameTasks();
    EXPECT_TRUE(stored(path, "b"));
    EXPECT_FALSE(stored(path, "a"));

    // What a frame changed last is written when the store closes, and when the queue stops.
    local.setItem("c", "3");
    closeLocalStorage();
    EXPECT_TRUE(stored(path, "c"));
    openLocalStorage("https://game.example/index.html", false, "");
    currentLocalStorage()->setItem("d", "4");
    destroyWorkerPool();
    EXPECT_TRUE(stored(path, "d"));
}
