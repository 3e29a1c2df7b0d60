#pragma once
// A 16-byte tagged value in which arguments and results cross between native code and
// scripts. A value made by a make* maker or a conversion owns what it holds (a string, a
// reference to a native object, bytes) and frees it once; values made by the from* makers
// only borrow and free nothing, for argument lists of calls into scripts.

#include "runtime/core/ScriptTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

class NativeObject;

enum class ScriptType : uint8_t {
    Undefined = 1,
    Number = 2,
    Bool = 3,
    String = 4,
    Object = 5, // a null object is the script value null
    SharedString = 6,
    Raw = 9,
    Int8Array = 10,
    Uint8Array = 11,
    Int16Array = 12,
    Uint16Array = 13,
    Int32Array = 14,
    Uint32Array = 15,
    Float32Array = 16,
    Float64Array = 17,
    Bytes = 18,
    ObjectArray = 20,
};

// The type a caller asks a script call's result to have: Value takes the value's own type,
// Ignore (and every unknown code) gives undefined.
enum class ResultType : int {
    Value = 0,
    Ignore = 1,
    Number = 2,
    Bool = 3,
    String = 4,
    Object = 5,
    Raw = 9,
    Int8Array = 10,
    Uint8Array = 11,
    Int16Array = 12,
    Uint16Array = 13,
    Int32Array = 14,
    Uint32Array = 15,
    Float32Array = 16,
    Float64Array = 17,
    Bytes = 18,
    ObjectArray = 20,
};

class ScriptValue {
public:
    // The payload points into memory the value does not own (a script array's bytes).
    static constexpr uint8_t Lent = 2;
    // A from* value: it borrows everything and frees nothing.
    static constexpr uint8_t Borrowed = 1;

    ScriptValue() { payload_.bits = 0; }
    ~ScriptValue();
    ScriptValue(ScriptValue&& other) noexcept { takeFrom(other); }
    ScriptValue& operator=(ScriptValue&& other) noexcept;
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;

    static ScriptValue makeUndefined();
    static ScriptValue makeNumberFromInt(int32_t value);
    static ScriptValue makeNumberFromUInt(uint32_t value);
    static ScriptValue makeNumberFromFloat(float value);
    static ScriptValue makeNumber(double value);
    static ScriptValue makeBool(bool value);
    // Null text gives the null object; `adopt` takes over text from the C allocator.
    static ScriptValue makeStringFromCString(const char* text, bool adopt = false);
    static ScriptValue makeStringCopy(const std::string& text);
    // Takes a plain reference, or the caller's with `adopt`. Null is the value null.
    static ScriptValue makeObject(NativeObject* object, bool adopt = false);
    static ScriptValue makeSharedString(int index);
    // `adopt` takes over bytes from the C allocator; otherwise they are copied. The length
    // is the element count, set from the byte size.
    static ScriptValue makeTypedArray(ScriptType type, const void* data, size_t byteSize, bool adopt = false);
    static ScriptValue makeInt32Array(const int32_t* data, size_t count, bool adopt = false);
    static ScriptValue makeFloat32Array(const float* data, size_t count, bool adopt = false);
    static ScriptValue makeBytes(const void* data, size_t byteCount, bool adopt = false);
    static ScriptValue makeObjectArray(NativeObject* const* objects, size_t count, bool adopt = false);
    // A binary value over a script array's bytes, valid only while that array lives.
    static ScriptValue makeLent(ScriptType type, void* data, uint32_t length);

    static ScriptValue fromInt(int32_t value);
    static ScriptValue fromUInt(uint32_t value);
    static ScriptValue fromLong(int64_t value);
    static ScriptValue fromDouble(double value);
    static ScriptValue fromBool(bool value);
    static ScriptValue fromCStringView(const char* text);
    static ScriptValue fromStringView(const std::string& text);
    static ScriptValue fromObjectView(NativeObject* object);
    static ScriptValue fromBytesView(const void* data, size_t byteCount);
    // A raw engine value, not protected: valid until the engine next runs.
    static ScriptValue fromRaw(JSValueRef value);

    void moveFrom(ScriptValue& source);

    ScriptType type() const { return type_; }
    uint8_t flags() const { return flags_; }
    uint32_t length() const { return length_; }
    bool isUndefined() const { return type_ == ScriptType::Undefined; }
    bool isNull() const { return type_ == ScriptType::Object && !payload_.object; }
    bool isBinary() const { return uint8_t(type_) >= 10 && uint8_t(type_) <= 18; }

    double number() const { return type_ == ScriptType::Number ? payload_.number : 0; }
    bool boolean() const { return type_ == ScriptType::Bool && payload_.bits; }
    // The string's bytes (NUL-terminated) or null.
    const char* string() const { return type_ == ScriptType::String ? payload_.text : nullptr; }
    int sharedStringIndex() const { return type_ == ScriptType::SharedString ? int(payload_.bits) : -1; }
    JSValueRef raw() const { return type_ == ScriptType::Raw ? payload_.raw : nullptr; }
    NativeObject* objectOf() const { return type_ == ScriptType::Object ? payload_.object : nullptr; }
    NativeObject* const* objects() const { return type_ == ScriptType::ObjectArray ? payload_.objects : nullptr; }
    size_t byteLength() const;
    void* bytes() const { return isBinary() ? payload_.pointer : nullptr; }

    int toInt() const;
    std::string toString() const;
    // The frame loop's test of the script tick's result.
    bool isTrue() const;

    static size_t elementSize(ScriptType type);

private:
    void takeFrom(ScriptValue& other);
    void destroy();

    union Payload {
        uint64_t bits;
        double number;
        char* text;
        NativeObject* object;
        NativeObject** objects;
        void* pointer;
        JSValueRef raw;
    } payload_;
    uint32_t length_ = 0;
    ScriptType type_ = ScriptType::Undefined;
    uint8_t flags_ = 0;
};

static_assert(sizeof(ScriptValue) == 16);

// What a call answers when it could not run or threw: undefined converted to `resultType`
// (0 for numbers, false, the text "undefined", null, empty binary values).
ScriptValue undefinedAs(ResultType resultType);

// Native to script. Binary values always reach the script as a copy that the engine owns,
// so a script never keeps memory that its native owner may free.
JSValueRef toJsValue(JSContextRef context, const ScriptValue& value);
// Script to native, with the value's own type.
ScriptValue fromJsValue(JSContextRef context, JSValueRef value);
ScriptValue fromJsValueAs(ResultType resultType, JSContextRef context, JSValueRef value);

} // namespace tolvan
