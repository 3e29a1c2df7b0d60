#pragma once
// The readable log form of dictionaries and lists: one entry a line, tab-indented, texts as
// they are (Chinese reads plainly), and no comma after the last entry.

#include "platform/PlistValue.h"

#include <string>

namespace tolvan {

class NBLogForm {
public:
    // "{\n\tkey : value,\n}" for a dictionary, "[\n\tvalue,\n]" for a list (the last comma
    // of the whole text removed); any other value as its plain text.
    static std::string describe(const PlistValue& value);
};

} // namespace tolvan
