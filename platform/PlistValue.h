#pragma once
// A property-list value: what Info.plist, the SDK's settings files and the user-defaults
// suites hold. Reading and writing go through libplist, which stays out of this header.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvan {

class PlistValue {
public:
    using Data = std::vector<uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue, std::less<>>;
    enum class Type { Null, Bool, Integer, Real, String, Data, Array, Dict };

    PlistValue() = default;
    PlistValue(bool value) : value_(value) {}
    PlistValue(int value) : value_(int64_t(value)) {}
    PlistValue(int64_t value) : value_(value) {}
    PlistValue(double value) : value_(value) {}
    PlistValue(const char* value) : value_(std::string(value)) {}
    PlistValue(std::string value) : value_(std::move(value)) {}
    PlistValue(std::string_view value) : value_(std::string(value)) {}
    PlistValue(Data value) : value_(std::move(value)) {}
    PlistValue(Array value) : value_(std::move(value)) {}
    PlistValue(Dict value) : value_(std::move(value)) {}

    Type type() const { return Type(value_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isDict() const { return type() == Type::Dict; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Real || type() == Type::Bool; }

    // Typed reads answer the fallback when the value has another type; numbers convert
    // between each other as NSNumber does, and numeric strings read as numbers.
    bool toBool(bool fallback = false) const;
    int64_t toInteger(int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    std::string toString(std::string_view fallback = {}) const;

    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const Data* data() const { return std::get_if<Data>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dict* dict() const { return std::get_if<Dict>(&value_); }
    Array* array() { return std::get_if<Array>(&value_); }
    Dict* dict() { return std::get_if<Dict>(&value_); }

    // Dictionary access: `find` answers null for a missing key or a non-dictionary;
    // `operator[]` turns a null value into an empty dictionary first.
    const PlistValue* find(std::string_view key) const;
    PlistValue& operator[](std::string_view key);

    bool operator==(const PlistValue& other) const = default;

    // XML, binary and OpenStep property lists are recognised by their content.
    static std::optional<PlistValue> parse(std::string_view bytes);
    static std::optional<PlistValue> readFile(const std::string& path);
    std::string toXml() const;
    // Written as XML to a temporary file beside `path` and renamed into place.
    bool writeFile(const std::string& path) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Array, Dict> value_;
};

} // namespace tolvan
