#include "runtime/bootstrap/InputBoxConfig.h"

#include <rapidjson/document.h>

namespace tolvan {
namespace {

double number(const rapidjson::Value& object, const char* key, bool* present = nullptr)
{
    const auto member = object.FindMember(key);
    const bool found = member != object.MemberEnd() && member->value.IsNumber();
    if (present)
        *present = found;
    return found ? member->value.GetDouble() : 0;
}

std::optional<std::string> textOf(const rapidjson::Value& object, const char* key)
{
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

} // namespace

InputBoxConfig InputBoxConfig::parse(const std::string& json)
{
    InputBoxConfig config;
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return config;
    config.inputType = textOf(document, "inputType");
    config.textAlign = textOf(document, "textAlign");
    config.text = textOf(document, "text");
    bool hasColor = false;
    const double color = number(document, "font_color", &hasColor);
    if (hasColor && color >= 0 && color <= 0xFFFFFF)
        config.fontColor = uint32_t(color);
    config.x = number(document, "x");
    config.y = number(document, "y", &config.hasY);
    config.width = number(document, "width");
    config.height = number(document, "height", &config.hasHeight);
    config.fontSize = number(document, "font_size");
    bool hasMaxLength = false;
    const double maxLength = number(document, "maxLength", &hasMaxLength);
    config.maxLength = hasMaxLength && maxLength >= 0 && maxLength < 1e9 ? int32_t(maxLength) : -1;
    config.returnType = int32_t(number(document, "returnType"));
    return config;
}

int InputBoxConfig::textAlignCode(const std::optional<std::string>& align)
{
    if (align == "center")
        return 1;
    if (align == "right")
        return 2;
    return 0;
}

} // namespace tolvan
