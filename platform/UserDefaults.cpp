/*
 * Keeps settings in memory and mirrors each suite to its own property-list file. A suite loads its
 * file on construction; readers then copy out of the map, and edits pass through `changed`, which
 * saves at once or marks the map unsaved until `synchronize` or the destructor. One mutex per
 * suite guards the map and that mark, while a process-wide one guards the table of living suites.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"

#include <map>

namespace tolvan {
namespace {

// Keeps file names to a safe alphabet: letters, digits, "-", "_" and "." (not leading);
// everything else becomes %XX.
std::string escapeSuiteName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so that bytes above 127 give a hex index from 0 to 15 and not a negative one.
        // The "/" in "a/b" is 0x2F, which splits into 2 and 15 and makes "a%2Fb".
        unsigned char c = name[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out.empty() ? "%00" : out;
}

std::string suitePath(const std::string& name)
{
    std::string folder = AppPaths::libraryDir() + "/Preferences";
    AppPaths::ensureDirectory(folder);
    return folder + "/" + escapeSuiteName(name) + ".plist";
}

} // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { reload(); }

UserDefaults::~UserDefaults() { synchronize(); }

UserDefaults& UserDefaults::standard()
{
    // The static pointer is an owner, so this suite lives until the process's statics are
    // destroyed, and its path stays the one found at the first call.
    static std::shared_ptr<UserDefaults> defaults = suite("tolvan.standard");
    return *defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name)
{
    static std::mutex mutex;
    // Weak pointers let a suite die with its last outside owner; the next request then finds an
    // expired entry and loads the file again.
    static std::map<std::string, std::weak_ptr<UserDefaults>> suites;
    std::string path = suitePath(name);
    std::lock_guard lock(mutex);
    // Keyed by path, so a test that moves TOLVAN_HOME gets fresh suites.
    if (auto existing = suites[path].lock())
        return existing;
    // Made while the table is locked, so two simultaneous first requests cannot end up with two
    // objects over one file.
    std::shared_ptr<UserDefaults> created(new UserDefaults(path));
    suites[path] = created;
    return created;
}

void UserDefaults::reload()
{
    std::lock_guard lock(mutex_);
    values_.clear();
    if (auto stored = PlistValue::readFile(path_); stored && stored->dict())
        values_ = *stored->dict();
}

PlistValue UserDefaults::object(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? PlistValue() : it->second;
}

std::string UserDefaults::string(const std::string& key) const { return object(key).toString(); }
int64_t UserDefaults::integer(const std::string& key) const { return object(key).toInteger(); }
bool UserDefaults::boolean(const std::string& key) const { return object(key).toBool(); }
double UserDefaults::real(const std::string& key) const { return object(key).toReal(); }

bool UserDefaults::contains(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

std::vector<std::string> UserDefaults::keys() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [key, value] : values_)
        names.push_back(key);
    return names;
}

void UserDefaults::set(const std::string& key, PlistValue value, Write write)
{
    if (value.isNull()) {
        // Must come before the lock below: `remove` takes the same mutex, which is not recursive.
        remove(key, write);
        return;
    }
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    changed(write);
}

void UserDefaults::remove(const std::string& key, Write write)
{
    std::lock_guard lock(mutex_);
    if (values_.erase(key))
        changed(write);
}

void UserDefaults::clear(Write write)
{
    std::lock_guard lock(mutex_);
    values_.clear();
    changed(write);
}

void UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    if (unsaved_)
        save();
}

// Expects the caller to hold mutex_, as does `save`.
void UserDefaults::changed(Write write)
{
    if (write == Write::Now)
        save();
    else
        unsaved_ = true;
}

void UserDefaults::save()
{
    unsaved_ = false;
    // The whole map goes out, so a change made Now also writes those waiting from Later.
    PlistValue(values_).writeFile(path_);
}

} // namespace tolvan
