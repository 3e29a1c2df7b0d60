#pragma once
// The in-memory store behind the scripts' sessionStorage: one map of text keys to text
// values per storage identification, kept for the life of the process (a game reload
// finds it again). Main thread only.

#include <map>
#include <optional>
#include <string>

namespace tolvan {

class SessionStorage {
public:
    // The map of an identification, made empty on first use.
    static SessionStorage& forIdentification(const std::string& identification);

    void setItem(const std::string& key, const std::string& value);
    std::optional<std::string> getItem(const std::string& key) const;
    void removeItem(const std::string& key);
    void clear();

private:
    std::map<std::string, std::string> items_;
};

} // namespace tolvan
