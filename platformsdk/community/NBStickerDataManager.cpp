/*
 * Supplies the fixed emoji set as pairs of picture and escape text. dataSource() builds the
 * escapes once, and the single instance pairs each with its picture on first use.
 */
#include "platformsdk/community/NBStickerDataManager.h"

#include "platformsdk/community/NBEmojiString.h"

namespace tolvan {

const NBStickerDataManager& NBStickerDataManager::sharedInstance()
{
    static const NBStickerDataManager instance;
    return instance;
}

const std::vector<std::string>& NBStickerDataManager::dataSource()
{
    // All in the Emoticons block: U+1F6xx is "\uD83D" and "\uDExx".
    static const std::vector<std::string> escapes = [] {
        const char* const lows[] = {"20", "29", "32", "1E", "35", "30", "0B", "1D", "1C", "24", "0D", "12", "18",
                                    "1A", "37", "33", "03", "05", "22", "04", "0A", "01", "06", "2D", "28", "23",
                                    "21", "0C", "16", "25", "13", "0F", "2A", "31", "14", "2B", "09"};
        std::vector<std::string> list;
        for (const char* low : lows) {
            list.push_back(std::string("\\uD83D\\uDE") + low);
        }
        return list;
    }();
    return escapes;
}

NBStickerDataManager::NBStickerDataManager()
{
    for (const auto& escape : dataSource()) {
        // An escape without a picture keeps its place with an empty one, so positions match
        // dataSource().
        allEmojis_.push_back({NBEmojiString::emojiImage(escape).value_or(std::string()), escape});
    }
}

} // namespace tolvan
