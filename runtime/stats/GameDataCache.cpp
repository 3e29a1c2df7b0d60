/*
 * Loads and stores one small enciphered text file, and treats its content as foreign until it has
 * passed every check. Reading goes from cheap to costly: size and kind of file, then decoding,
 * then UTF-8, then the two time fields; the first failure ends it with no value.
 */
#include "runtime/stats/GameDataCache.h"

#include "base/TextDecoding.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tolvan {
namespace {

// The cache is a few hundred letters; anything far larger is not ours.
constexpr std::uintmax_t largestCacheFile = 64 * 1024;

} // namespace

std::string GameDataCache::defaultPath() { return AppPaths::documentsDir() + "/GameDataCache"; }

bool GameDataCache::isTimeText(std::string_view text)
{
    // A '0' stands for any digit, other characters for themselves. Only the shape is checked, so
    // "9999.99.99-99:99:99" passes.
    static constexpr std::string_view pattern = "0000.00.00-00:00:00";
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // isdigit is undefined for negative values, which a plain char above 0x7F can have.
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
        if (pattern[i] == '0' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

std::optional<std::string> GameDataCache::read() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    // On an error file_size returns the largest value, so `error` is tested first; the limit is
    // applied before the buffer is allocated.
    if (error || size > largestCacheFile || !std::filesystem::is_regular_file(path_, error))
        return std::nullopt;
    std::ifstream file(path_, std::ios::binary);
    std::string letters(size, '\0');
    if (!file.read(letters.data(), std::streamsize(size)))
        return std::nullopt;
    std::optional<std::string> plain = cipher_.easyDecodeString(letters);
    if (!plain || !isValidUtf8(*plain))
        return std::nullopt;
    const size_t first = plain->find('|');
    // A missing first bar makes `second` npos too, so one test below covers both.
    const size_t second = first == std::string::npos ? first : plain->find('|', first + 1);
    // With well-formed times the bars are at 19 and 39, and the middle field is 39 - 19 - 1 = 19
    // characters. What follows the second bar is not checked and may hold more bars.
    if (second == std::string::npos || !isTimeText(std::string_view(*plain).substr(0, first))
        || !isTimeText(std::string_view(*plain).substr(first + 1, second - first - 1)))
        return std::nullopt;
    return plain;
}

bool GameDataCache::write(std::string_view plain) const
{
    // A bare file name has an empty parent path, and then there is no folder to create.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !AppPaths::ensureDirectory(folder))
        return false;
    return AtomicFile::write(path_, cipher_.easyEncodeString(plain));
}

} // namespace tolvan
