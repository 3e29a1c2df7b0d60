#pragma once
// The persistent store behind the scripts' localStorage: one user-defaults suite per
// storage identification, every change written through before the call returns. The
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

private:
    std::shared_ptr<UserDefaults> suite_;
};

// The identification: the option "identification" in mini-game mode; in browser mode the
// entry URL's host and port, lower-cased. User name and password of the URL never take
// part: the identification names a file.
std::string storageIdentification(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption);

void openLocalStorage(const std::string& entryUrl, bool miniGameMode, const std::string& identificationOption);
void closeLocalStorage();
// The current stores; null while closed.
LocalStorage* currentLocalStorage();
SessionStorage* currentSessionStorage();

} // namespace tolvan
