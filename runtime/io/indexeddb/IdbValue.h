#pragma once
// A value on its way into a store: text, a number, or any other script value (object, array,
// null, boolean, Date, bytes) as its tagged JSON text (IdbScriptValue.h), kept whole so that
// it reads back as it was written. Undefined has no stored form: a field holding it is left
// out, as JSON leaves it out.

#include <string>
#include <utility>
#include <vector>

namespace tolvan {

struct IdbValue {
    enum class Kind { Missing, Text, Number, Json };

    Kind kind = Kind::Missing;
    std::string text; // the text, or the tagged JSON text
    double number = 0;

    static IdbValue makeText(std::string value) { return {Kind::Text, std::move(value), 0}; }
    static IdbValue makeNumber(double value) { return {Kind::Number, {}, value}; }
    static IdbValue makeJson(std::string json) { return {Kind::Json, std::move(json), 0}; }

    bool stored() const { return kind != Kind::Missing; }
    // Keys are numbers and texts, as the web's key order knows them.
    bool isKey() const { return kind == Kind::Text || kind == Kind::Number; }
};

// A script object's own fields in enumeration order.
using IdbRecord = std::vector<std::pair<std::string, IdbValue>>;

} // namespace tolvan
