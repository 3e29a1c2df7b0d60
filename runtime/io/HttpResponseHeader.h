#pragma once
// An ordered list of HTTP header pairs with case-insensitive lookup. It holds the headers of
// a response, of a header record beside a cached file, and the runtime's own fields
// ("Tolvan-Response-Time", "Tolvan-Save-Time", "Tolvan-Response-Code").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvan {

struct CacheControl {
    static constexpr uint32_t NoCache = 0x01;
    static constexpr uint32_t NoStore = 0x02;
    static constexpr uint32_t MaxAge = 0x10;
    static constexpr uint32_t MustRevalidate = 0x20;
    static constexpr uint32_t PragmaNoCache = 0x40;

    uint32_t flags = 0;
    int32_t maxAge = 0;
};

void parseCacheControl(std::string_view text, CacheControl& out);

class HttpResponseHeader {
public:
    using Pair = std::pair<std::string, std::string>;
    using List = std::vector<Pair>;

    // Adds the pair of one "name: value" line; a name seen before gets the value appended
    // to its list (", "), except Set-Cookie. A line without ":" is ignored.
    void parseLine(std::string_view line);
    // Replaces the list with the "\r\n"-terminated lines of a record text.
    void parseText(std::string_view text);

    List::const_iterator find(std::string_view name) const;
    List::const_iterator end() const { return pairs_.end(); }
    std::string getValue(std::string_view name, bool lowerCase = false) const;
    bool has(std::string_view name) const { return find(name) != pairs_.end(); }
    // With a value: replaces the first match or appends; without: removes the first match.
    void set(std::string_view name, std::optional<std::string_view> value);
    void merge(const HttpResponseHeader& other);
    void clear() { pairs_.clear(); }
    bool empty() const { return pairs_.empty(); }
    const List& pairs() const { return pairs_; }

    std::string toText() const;
    std::string toJson() const;

    int responseCode() const;
    std::string location() const { return getValue("Location"); }
    bool getDate(std::string_view name, int64_t& seconds) const;
    bool date(int64_t& seconds) const { return getDate("Date", seconds); }
    bool expires(int64_t& seconds) const { return getDate("Expires", seconds); }
    bool lastModified(int64_t& seconds) const { return getDate("Last-Modified", seconds); }
    bool responseTime(int64_t& seconds) const { return getNumber("Tolvan-Response-Time", seconds); }
    bool saveTime(int64_t& seconds) const { return getNumber("Tolvan-Save-Time", seconds); }
    void cacheControl(CacheControl& out) const;

private:
    bool getNumber(std::string_view name, int64_t& value) const;

    List pairs_;
};

} // namespace tolvan
