/*
 * Converts between JSON text and PlistValue trees with RapidJSON. Reading parses the text into a
 * document, checks that its root is an object or an array and then copies it recursively, so the
 * result holds nothing of the document. Writing streams the parameters into a buffer; a value that
 * is refused ends the recursion at once and the whole text is dropped.
 */
#include "platformsdk/core/NBJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tolvan {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// Written depth first; a return of false leaves a half-written text in the buffer, so the caller
// must discard it.
bool writeValue(JsonWriter& writer, const PlistValue& value)
{
    switch (value.type()) {
    case PlistValue::Type::Null: return writer.Null();
    case PlistValue::Type::Bool: return writer.Bool(value.toBool());
    case PlistValue::Type::Integer: return writer.Int64(value.toInteger());
    // RapidJSON refuses NaN and infinity here and returns false.
    case PlistValue::Type::Real: return writer.Double(value.toReal());
    case PlistValue::Type::String:
        return writer.String(value.string()->data(), rapidjson::SizeType(value.string()->size()));
    case PlistValue::Type::Data: return false;
    case PlistValue::Type::Array:
        if (!writer.StartArray())
            return false;
        for (const auto& item : *value.array())
            if (!writeValue(writer, item))
                return false;
        return writer.EndArray();
    case PlistValue::Type::Dict:
        if (!writer.StartObject())
            return false;
        for (const auto& [key, item] : *value.dict())
            if (!writer.Key(key.data(), rapidjson::SizeType(key.size())) || !writeValue(writer, item))
                return false;
        return writer.EndObject();
    }
    return false;
}

PlistValue fromJson(const rapidjson::Value& json)
{
    if (json.IsNull())
        return {};
    if (json.IsBool())
        return PlistValue(json.GetBool());
    // Tested before IsNumber, which also holds for integers: 5 stays an integer, while 5.0 or
    // 9223372036854775808, one past the int64 maximum, falls through to a double.
    if (json.IsInt64())
        return PlistValue(json.GetInt64());
    if (json.IsNumber())
        return PlistValue(json.GetDouble());
    if (json.IsString())
        return PlistValue(std::string(json.GetString(), json.GetStringLength()));
    if (json.IsArray()) {
        PlistValue::Array array;
        array.reserve(json.Size());
        for (const auto& item : json.GetArray())
            array.push_back(fromJson(item));
        return PlistValue(std::move(array));
    }
    // Only an object is left here. A key that occurs twice keeps its last value, so {"a":1,"a":2}
    // gives 2.
    PlistValue::Dict dict;
    for (const auto& member : json.GetObject())
        dict[std::string(member.name.GetString(), member.name.GetStringLength())] = fromJson(member.value);
    return PlistValue(std::move(dict));
}

} // namespace

PlistValue NBJson::parse(std::string_view text, std::string* error)
{
    rapidjson::Document document;
    // The length is passed along, so the text needs no terminating zero.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        if (error)
            *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (offset "
                + std::to_string(document.GetErrorOffset()) + ")";
        return {};
    }
    // A bare value such as 5 or "x" gets through the parser as valid JSON, so it has to be refused
    // here.
    if (!document.IsObject() && !document.IsArray()) {
        if (error)
            *error = "JSON text did not start with array or object";
        return {};
    }
    return fromJson(document);
}

std::optional<std::string> NBJson::write(const NBParameters& parameters, std::string* error)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : parameters.entries()) {
        if (!writer.Key(key.data(), rapidjson::SizeType(key.size())) || !writeValue(writer, value)) {
            if (error)
                *error = "the value of \"" + key + "\" cannot be written as JSON";
            return std::nullopt;
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace tolvan
