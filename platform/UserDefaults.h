#pragma once
// User defaults: one suite is one property-list file, <Library>/Preferences/<suite>.plist,
// rewritten atomically on every change, or at `synchronize` for changes made Later (a burst
// of changes writes the file once). Suites are shared process-wide by name; the last owner
// of a suite writes what is still waiting.

#include "platform/PlistValue.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolvan {

class UserDefaults {
public:
    enum class Write { Now, Later };

    ~UserDefaults();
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

    void set(const std::string& key, PlistValue value, Write write = Write::Now);
    void remove(const std::string& key, Write write = Write::Now);
    void clear(Write write = Write::Now);
    // Writes the changes made Later, if any.
    void synchronize();

    const std::string& path() const { return path_; }
    // Re-reads the file (tests and a second process).
    void reload();

private:
    explicit UserDefaults(std::string path);
    void save();
    void changed(Write write);

    std::string path_;
    mutable std::mutex mutex_;
    PlistValue::Dict values_;
    bool unsaved_ = false;
};

} // namespace tolvan
