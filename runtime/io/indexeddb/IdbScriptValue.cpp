#include "runtime/io/indexeddb/IdbScriptValue.h"

#include "base/Base64.h"
#include "runtime/core/JsValueHelpers.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvan {
namespace {

// Deeper values are refused rather than followed down the native stack.
constexpr size_t kMaxDepth = 1000;

const char* binaryKindName(JSTypedArrayType kind)
{
    switch (kind) {
    case kJSTypedArrayTypeInt8Array: return "Int8Array";
    case kJSTypedArrayTypeInt16Array: return "Int16Array";
    case kJSTypedArrayTypeInt32Array: return "Int32Array";
    case kJSTypedArrayTypeUint8Array: return "Uint8Array";
    case kJSTypedArrayTypeUint8ClampedArray: return "Uint8ClampedArray";
    case kJSTypedArrayTypeUint16Array: return "Uint16Array";
    case kJSTypedArrayTypeUint32Array: return "Uint32Array";
    case kJSTypedArrayTypeFloat32Array: return "Float32Array";
    case kJSTypedArrayTypeFloat64Array: return "Float64Array";
    case kJSTypedArrayTypeBigInt64Array: return "BigInt64Array";
    case kJSTypedArrayTypeBigUint64Array: return "BigUint64Array";
    case kJSTypedArrayTypeArrayBuffer: return "ArrayBuffer";
    default: return nullptr;
    }
}

class TaggedJsonWriter {
public:
    explicit TaggedJsonWriter(JSContextRef context) : context_(context), writer_(buffer_)
    {
        JSValueRef object = getNamedProperty(context, JSContextGetGlobalObject(context), "Object");
        JSValueRef keys = jsValueIsObject(context, object) ? getNamedProperty(context, JSValueToObject(context, object, nullptr), "keys")
                                                           : nullptr;
        objectKeys_ = keys && jsValueIsObject(context, keys) ? JSValueToObject(context, keys, nullptr) : nullptr;
    }

    bool write(JSValueRef value)
    {
        switch (JSValueGetType(context_, value)) {
        case kJSTypeUndefined:
        case kJSTypeNull: writer_.Null(); return true;
        case kJSTypeBoolean: writer_.Bool(JSValueToBoolean(context_, value)); return true;
        case kJSTypeNumber: writeNumber(JSValueToNumber(context_, value, nullptr)); return true;
        case kJSTypeString: {
            std::string text = jsValueToStdString(context_, value);
            writer_.String(text.data(), rapidjson::SizeType(text.size()));
            return true;
        }
        case kJSTypeObject: return writeObject(JSValueToObject(context_, value, nullptr));
        default: return refuse(JSValueGetType(context_, value) == kJSTypeSymbol ? "a Symbol" : "a BigInt");
        }
    }

    std::string text() const { return std::string(buffer_.GetString(), buffer_.GetSize()); }
    const std::string& error() const { return error_; }

private:
    bool refuse(const std::string& what)
    {
        if (error_.empty())
            error_ = what + " could not be cloned.";
        return false;
    }

    void writeNumber(double number)
    {
        // JSON has no NaN or infinities: NaN is null, as JSON writes it; an infinity a
        // literal that parses back to one.
        if (std::isnan(number))
            writer_.Null();
        else if (std::isinf(number))
            writer_.RawValue(number > 0 ? "1e999" : "-1e999", number > 0 ? 5 : 6, rapidjson::kNumberType);
        else
            writer_.Double(number);
    }

    void writeTag(const char* kind)
    {
        writer_.StartObject();
        writer_.Key("\0", 1);
        writer_.String(kind);
        writer_.Key("v");
    }

    bool writeObject(JSObjectRef object)
    {
        if (!object)
            return refuse("a value");
        if (JSObjectIsFunction(context_, object))
            return refuse("a function");
        if (JSValueIsDate(context_, object)) {
            writeTag("Date");
            writeNumber(JSValueToNumber(context_, object, nullptr));
            writer_.EndObject();
            return true;
        }
        const JSTypedArrayType kind = typedArrayKindOf(context_, object);
        if (const char* name = binaryKindName(kind)) {
            uint8_t* bytes = nullptr;
            size_t length = 0;
            typedArrayBytes(context_, object, &bytes, &length);
            writeTag(name);
            char* encoded = nullptr;
            const size_t encodedLength = base64EncodeAlloc(bytes, length, &encoded);
            if (!encoded)
                return refuse("a " + std::string(name) + " too large for memory");
            writer_.String(encoded, rapidjson::SizeType(encodedLength));
            free(encoded);
            writer_.EndObject();
            return true;
        }
        if (std::find(path_.begin(), path_.end(), object) != path_.end())
            return refuse("an object that contains itself");
        if (path_.size() >= kMaxDepth)
            return refuse("a value nested deeper than " + std::to_string(kMaxDepth) + " levels");
        path_.push_back(object);
        const bool ok = JSValueIsArray(context_, object) ? writeArray(object) : writeMembers(object);
        path_.pop_back();
        return ok;
    }

    bool writeArray(JSObjectRef array)
    {
        const auto length = uint32_t(jsValueToNumber(context_, getNamedProperty(context_, array, "length")));
        writer_.StartArray();
        for (uint32_t i = 0; i < length; ++i) {
            if (!write(getPropertyAtIndex(context_, array, i)))
                return false;
        }
        writer_.EndArray();
        return true;
    }

    // An object's own enumerable members, as a clone takes them.
    bool writeMembers(JSObjectRef object)
    {
        JSValueRef argument = object;
        JSValueRef exception = nullptr;
        JSValueRef keys = objectKeys_ ? JSObjectCallAsFunction(context_, objectKeys_, nullptr, 1, &argument, &exception) : nullptr;
        if (exception || !keys || !jsValueIsObject(context_, keys))
            return refuse("an object whose keys could not be read");
        JSObjectRef list = JSValueToObject(context_, keys, nullptr);
        const auto count = uint32_t(jsValueToNumber(context_, getNamedProperty(context_, list, "length")));
        writer_.StartObject();
        for (uint32_t i = 0; i < count; ++i) {
            JSValueRef key = getPropertyAtIndex(context_, list, i);
            JSStringRef name = JSValueToStringCopy(context_, key, nullptr);
            if (!name)
                return refuse("an object whose keys could not be read");
            JSValueRef member = JSObjectGetProperty(context_, object, name, &exception);
            std::string text = jsStringToStdString(name);
            JSStringRelease(name);
            if (exception)
                return refuse("an object whose member '" + text + "' could not be read");
            // Undefined members are left out, as JSON leaves them out.
            if (JSValueIsUndefined(context_, member))
                continue;
            if (!text.empty() && text[0] == '\0')
                text.insert(text.begin(), '\0');
            writer_.Key(text.data(), rapidjson::SizeType(text.size()));
            if (!write(member))
                return false;
        }
        writer_.EndObject();
        return true;
    }

    JSContextRef context_;
    JSObjectRef objectKeys_ = nullptr;
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
    std::vector<JSObjectRef> path_;
    std::string error_;
};

} // namespace

bool idbStoredValue(JSContextRef context, JSValueRef value, IdbValue& out, std::string& error)
{
    switch (value ? JSValueGetType(context, value) : kJSTypeUndefined) {
    case kJSTypeUndefined: out = {}; return true;
    case kJSTypeString: out = IdbValue::makeText(jsValueToStdString(context, value)); return true;
    case kJSTypeNumber: {
        const double number = jsValueToNumber(context, value);
        // SQLite would keep NaN as NULL, which reads back as a missing field.
        out = std::isnan(number) ? IdbValue::makeJson("null") : IdbValue::makeNumber(number);
        return true;
    }
    default: break;
    }
    TaggedJsonWriter writer(context);
    if (!writer.write(value)) {
        error = writer.error();
        return false;
    }
    out = IdbValue::makeJson(writer.text());
    return true;
}

} // namespace tolvan
