#pragma once
// The 37 faces the sticker keyboard offers, in their fixed order: made once for the process
// (thread-safe first use) and read-only after.

#include "platformsdk/community/NBEmoji.h"

#include <string>
#include <vector>

namespace tolvan {

class NBStickerDataManager {
public:
    static const NBStickerDataManager& sharedInstance();

    // Each escape text with the character it decodes to.
    const std::vector<NBEmoji>& allEmojis() const { return allEmojis_; }
    // The escape texts, in order.
    static const std::vector<std::string>& dataSource();

private:
    NBStickerDataManager();
    std::vector<NBEmoji> allEmojis_;
};

} // namespace tolvan
