#pragma once
// The persistent store behind the scripts' localStorage: one user-defaults suite per
// storage identification. Changes are read back at once and written to the file (whole,
// atomically) once per frame, however many a frame makes, and when the store closes. The
// runtime opens the current stores (local and session) when a game starts and closes them
// when the player stops. Main thread only.

#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class SessionStorage;
class UserDefaults;

class LocalStorage {
public:
    explicit LocalStorage(const std::string& identification);
    ~LocalStorage();

    void setItem(const std::string& key, const std::string& value);
    std::optional<std::string> getItem(const std::string& key) const;
    void removeItem(const std::string& key);
    void clear();
    // The stored keys as a JSON array of strings, for the scripts' key() and length.
    std::string getItemKeyList() const;
    // Writes the changes still waiting for their frame.
    void flush();

private:
    void scheduleWrite();

    std::shared_ptr<UserDefaults> suite_;
    // Whether a write is queued for the frame; shared with the queued write.
    std::shared_ptr<bool> writeQueued_;
};

// The identification: the option "identification" in mini-game mode; in browser mode the
// entry URL's host and port, lower-cased. User name and password of the URL never take
// part: the identification names a file.
std::string storageIdentification(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption);

void openLocalStorage(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption);
void closeLocalStorage();
// Writes what the current store holds unwritten (the player pauses: frames stop).
void flushLocalStorage();
// The current stores; null while closed.
LocalStorage* currentLocalStorage();
SessionStorage* currentSessionStorage();

} // namespace tolvan
