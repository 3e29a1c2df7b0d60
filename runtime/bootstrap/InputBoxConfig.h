#pragma once
// The configuration a script sends with a text input box, as JSON: the box's frame and text
// size in the script's coordinates (points of the game view), its keyboard, colour, length
// limit, alignment and text. A text that is no JSON object reads as all keys missing.

#include <cstdint>
#include <optional>
#include <string>

namespace tolvan {

struct InputBoxConfig {
    static InputBoxConfig parse(const std::string& json);

    std::optional<std::string> inputType;
    std::optional<std::string> textAlign;
    std::optional<std::string> text;
    std::optional<uint32_t> fontColor;
    double x = 0, y = 0, width = 0, height = 0;
    double fontSize = 0;
    // Negative: no limit. A configuration without the key has none either.
    int32_t maxLength = -1;
    int32_t returnType = 0;
    bool hasY = false;
    bool hasHeight = false;

    // 1 for "center", 2 for "right", 0 for anything else.
    static int textAlignCode(const std::optional<std::string>& align);
};

} // namespace tolvan
