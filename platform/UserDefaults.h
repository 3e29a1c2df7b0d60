#pragma once
// User defaults: one suite is one property-list file, <Library>/Preferences/<suite>.plist,
// rewritten atomically on every change. Suites are shared process-wide by name.

#include "platform/PlistValue.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvan {

class UserDefaults {
public:
    // The app's own suite.
    static UserDefaults& standard();
    // A named suite. Any text is a valid name: it is escaped into the file name.
    static std::shared_ptr<UserDefaults> suite(const std::string& name);

    PlistValue object(const std::string& key) const;
    std::string string(const std::string& key) const;
    int64_t integer(const std::string& key) const;
    bool boolean(const std::string& key) const;
    double real(const std::string& key) const;
    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;

    void set(const std::string& key, PlistValue value);
    void remove(const std::string& key);
    void clear();

    const std::string& path() const { return path_; }
    // Re-reads the file (tests and a second process).
    void reload();

private:
    explicit UserDefaults(std::string path);
    void save();

    std::string path_;
    mutable std::mutex mutex_;
    PlistValue::Dict values_;
};

} // namespace tolvan
