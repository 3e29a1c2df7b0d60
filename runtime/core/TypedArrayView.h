#pragma once
// How a binding reads or writes the bytes of a typed-array argument in place: a view is made
// from one argument for the length of the native call and never kept. Int32/Float32 views
// also accept a plain array of numbers (copied), and the Uint8 out view writes a plain
// array back when it ends.

#include "runtime/core/ScriptTypes.h"

#include <cstddef>
#include <cstdint>

namespace tolvan {

enum class ElementKind : int {
    None = 0,
    Uint8 = 1, // also Uint8Clamped
    Int8 = 2,
    Uint16 = 3,
    Int16 = 4,
    Uint32 = 5,
    Int32 = 6,
    Float32 = 7,
    Float64 = 8,
    ArrayBuffer = 9,
};

size_t elementKindSize(ElementKind kind);

class TypedArrayView {
public:
    // Any typed array or ArrayBuffer lends its bytes; anything else gives an empty view.
    TypedArrayView(JSContextRef context, JSValueRef value);
    ~TypedArrayView();
    TypedArrayView(const TypedArrayView&) = delete;
    TypedArrayView& operator=(const TypedArrayView&) = delete;

    const uint8_t* data() const { return data_; }
    size_t byteLength() const { return byteLength_; }
    ElementKind kind() const { return kind_; }
    bool ownsCopy() const { return ownsCopy_; }
    bool empty() const { return !data_ || !byteLength_; }
    size_t count() const { return kind_ == ElementKind::None ? 0 : byteLength_ / elementKindSize(kind_); }
    // Whether `value`, the array this view was made from, still lends the same bytes: script
    // run since (a valueOf) may have resized or transferred its buffer. Copies always are.
    bool stillLent(JSContextRef context, JSValueRef value) const;

protected:
    TypedArrayView() = default;
    // Takes the bytes of a typed array or ArrayBuffer in place.
    bool lend(JSContextRef context, JSValueRef value);

    uint8_t* data_ = nullptr;
    size_t byteLength_ = 0;
    ElementKind kind_ = ElementKind::None;
    bool ownsCopy_ = false;
    bool lent_ = false;
};

class TypedArrayOutView : public TypedArrayView {
public:
    TypedArrayOutView(JSContextRef context, JSValueRef value) : TypedArrayView(context, value) {}
    uint8_t* data() { return data_; }

protected:
    TypedArrayOutView() = default;
};

// An Int32Array (lent) or a plain array of numbers (copied: NaN 0, truncated).
class Int32ArrayView : public TypedArrayView {
public:
    Int32ArrayView(JSContextRef context, JSValueRef value);
    const int32_t* values() const { return reinterpret_cast<const int32_t*>(data_); }
};

// A Float32Array (lent) or a plain array of numbers (copied).
class Float32ArrayView : public TypedArrayView {
public:
    Float32ArrayView(JSContextRef context, JSValueRef value);
    const float* values() const { return reinterpret_cast<const float*>(data_); }
};

// A Uint8Array or Uint8ClampedArray (lent) or a plain array, whose bytes are written back
// to it when the view ends.
class Uint8ArrayOutView : public TypedArrayOutView {
public:
    Uint8ArrayOutView(JSContextRef context, JSValueRef value);
    ~Uint8ArrayOutView();

private:
    JSContextRef context_ = nullptr;
    JSObjectRef array_ = nullptr;
    bool writeBack_ = false;
};

} // namespace tolvan
