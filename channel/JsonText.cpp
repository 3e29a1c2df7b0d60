/*
 * Converts between JSON text and PlistValue trees by recursion. parseJson() builds a RapidJSON
 * document, which fromJson() copies into values that outlive it; toJson() walks a tree with
 * write() into a string buffer. Data has no JSON form here, so it does not survive a round trip.
 */
#include "channel/JsonText.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {
namespace {

PlistValue fromJson(const rapidjson::Value& value)
{
    switch (value.GetType()) {
    case rapidjson::kNullType:
        return {};
    case rapidjson::kFalseType:
        return false;
    case rapidjson::kTrueType:
        return true;
    case rapidjson::kStringType:
        // The explicit length keeps what follows an escaped zero character inside the text.
        return std::string(value.GetString(), value.GetStringLength());
    case rapidjson::kNumberType:
        // The order of these tests picks the type: 12 becomes an integer and 12.0 a real. A whole
        // number above the int64_t range, such as 9223372036854775808, becomes a double, which can
        // lose its low digits.
        if (value.IsInt64())
            return int64_t(value.GetInt64());
        if (value.IsUint64())
            return double(value.GetUint64());
        return value.GetDouble();
    case rapidjson::kArrayType: {
        PlistValue::Array array;
        array.reserve(value.Size());
        for (const auto& item : value.GetArray())
            array.push_back(fromJson(item));
        return array;
    }
    case rapidjson::kObjectType: {
        PlistValue::Dict dict;
        // A repeated key keeps its last value: {"a":1,"a":2} gives 2 for a.
        for (const auto& member : value.GetObject())
            dict[std::string(member.name.GetString(), member.name.GetStringLength())] = fromJson(member.value);
        return dict;
    }
    }
    return {};
}

// A template because the compact and the pretty RapidJSON writers share no virtual interface.
template<typename Writer>
void write(Writer& writer, const PlistValue& value)
{
    switch (value.type()) {
    case PlistValue::Type::Null:
    case PlistValue::Type::Data:
        writer.Null();
        break;
    case PlistValue::Type::Bool:
        writer.Bool(value.toBool());
        break;
    case PlistValue::Type::Integer:
        writer.Int64(value.toInteger());
        break;
    case PlistValue::Type::Real:
        writer.Double(value.toReal());
        break;
    case PlistValue::Type::String:
        writer.String(value.string()->data(), rapidjson::SizeType(value.string()->size()));
        break;
    case PlistValue::Type::Array:
        writer.StartArray();
        for (const auto& item : *value.array())
            write(writer, item);
        writer.EndArray();
        break;
    case PlistValue::Type::Dict:
        writer.StartObject();
        for (const auto& [key, item] : *value.dict()) {
            writer.Key(key.data(), rapidjson::SizeType(key.size()));
            write(writer, item);
        }
        writer.EndObject();
        break;
    }
}

} // namespace

std::optional<PlistValue> parseJson(std::string_view text, JsonReadOptions options)
{
    rapidjson::Document document;
    // The parser then delivers numbers as strings, so 6.00 reaches fromJson() through the string
    // case and keeps its zeros.
    if (options.numbersAsText)
        document.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
    else
        document.Parse(text.data(), text.size());
    // Empty text, or further text after the first complete value, also counts as a parse error.
    if (document.HasParseError())
        return std::nullopt;
    return fromJson(document);
}

std::string toJson(const PlistValue& value, bool pretty)
{
    rapidjson::StringBuffer buffer;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        write(writer, value);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        write(writer, value);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace tolvan
