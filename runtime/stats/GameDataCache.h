#pragma once
// The statistics cache file "GameDataCache" in the Documents folder: the letter-pair text of
// the cache cipher over "<start>|<latest write>|<function information>", the two times as
// "yyyy.MM.dd-HH:mm:ss". It tells the next run when this one started and roughly when it
// ended.

#include "runtime/stats/CacheCipher.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class GameDataCache {
public:
    GameDataCache(std::string path, CacheCipher cipher) : path_(std::move(path)), cipher_(cipher) {}

    // <Documents>/GameDataCache.
    static std::string defaultPath();

    // The plain text; none when the file is missing or is not a cache this program wrote
    // (too large, foreign letters, partial blocks, not UTF-8, or without two time fields).
    std::optional<std::string> read() const;
    // Replaces the file whole.
    bool write(std::string_view plain) const;

    const std::string& path() const { return path_; }

    // "yyyy.MM.dd-HH:mm:ss", digits only.
    static bool isTimeText(std::string_view text);

private:
    std::string path_;
    CacheCipher cipher_;
};

} // namespace tolvan
