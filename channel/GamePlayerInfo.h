#pragma once
// One role report of the game: thirteen texts, each possibly without a value.

#include <optional>
#include <string>

namespace tolvan {

struct GamePlayerInfo {
    std::optional<std::string> type;
    std::optional<std::string> playerID;
    std::optional<std::string> playerNickName;
    std::optional<std::string> severName;
    std::optional<std::string> severID;
    std::optional<std::string> gameLevel;
    std::optional<std::string> gender;
    std::optional<std::string> vipLevel;
    std::optional<std::string> balance;
    std::optional<std::string> fightvalue;
    std::optional<std::string> profession;
    std::optional<std::string> partyname;
    std::optional<std::string> oldname;
};

} // namespace tolvan
