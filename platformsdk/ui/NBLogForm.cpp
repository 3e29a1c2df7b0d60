/*
 * Turns a plist value into readable text: form recurses through dictionaries and lists, and
 * describe then trims the outermost trailing comma.
 */
#include "platformsdk/ui/NBLogForm.h"

#include "platformsdk/core/NBValue.h"

namespace tolvan {

namespace {

std::string form(const PlistValue& value)
{
    if (const auto* dict = value.dict()) {
        std::string text = "{\n";
        for (const auto& [key, entry] : *dict) {
            text += "\t" + key + " : " + form(entry) + ",\n";
        }
        return text + "}";
    }
    if (const auto* array = value.array()) {
        std::string text = "[\n";
        for (const auto& entry : *array) {
            text += "\t" + form(entry) + ",\n";
        }
        return text + "]";
    }
    if (value.isNull()) {
        return "<null>";
    }
    return NBValue::textValue(value);
}

} // namespace

std::string NBLogForm::describe(const PlistValue& value)
{
    std::string text = form(value);
    if (value.dict() || value.array()) {
        // The last comma is the one after the outermost last entry: for [1, [2]] the comma after 2
        // stays and the one after the inner list goes. An empty collection has none.
        auto comma = text.rfind(',');
        if (comma != std::string::npos) {
            text.erase(comma, 1);
        }
    }
    return text;
}

} // namespace tolvan
