/*
 * Gives native code a pointer and byte length over a script's array. A typed array of a fitting
 * kind is lent in place, so writes through the pointer reach the script directly, while the int32,
 * float and uint8 views also accept a plain array through a temporary buffer. The first two fill
 * that buffer from the script's elements; the uint8 output view starts it at zero and writes it
 * back on destruction. ownsCopy_ records which case applies, and the base destructor frees only
 * such buffers.
 */
#include "runtime/core/TypedArrayView.h"

#include "runtime/core/JsStringTable.h"
#include "runtime/core/JsValueHelpers.h"

#include <cmath>
#include <cstdlib>

namespace tolvan {
namespace {

ElementKind elementKindOf(JSTypedArrayType kind)
{
    switch (kind) {
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray: return ElementKind::Uint8;
    case kJSTypedArrayTypeInt8Array: return ElementKind::Int8;
    case kJSTypedArrayTypeUint16Array: return ElementKind::Uint16;
    case kJSTypedArrayTypeInt16Array: return ElementKind::Int16;
    case kJSTypedArrayTypeUint32Array: return ElementKind::Uint32;
    case kJSTypedArrayTypeInt32Array: return ElementKind::Int32;
    case kJSTypedArrayTypeFloat32Array: return ElementKind::Float32;
    case kJSTypedArrayTypeFloat64Array: return ElementKind::Float64;
    case kJSTypedArrayTypeArrayBuffer: return ElementKind::ArrayBuffer;
    default: return ElementKind::None;
    }
}

// The length of a plain script array, or -1. Oversized lengths are refused rather than
// allocated.
int64_t plainArrayLength(JSContextRef context, JSValueRef value, JSObjectRef* array)
{
    if (!jsValueIsArray(context, value))
        return -1;
    *array = JSValueToObject(context, value, nullptr);
    int64_t length = jsValueToLong(context, getProperty(context, *array, jsStringAt(JsStringIndex::Length)));
    // The limit is 2^28 elements, which for 4-byte elements means a buffer of at most 1 GiB.
    return length >= 0 && length <= (int64_t(1) << 28) ? length : -1;
}

// Toward zero, keeping the low 32 bits as the engine's integer conversions do.
int32_t truncateToInt32(double number)
{
    double truncated = std::trunc(number);
    // Converting a double outside the int64 range is undefined, hence the limits just inside it.
    // 4294967297 gives 1 and -3.7 gives -3, while 1e19 is clamped and gives -1. NaN passes both
    // comparisons, so the caller has to replace it first.
    int64_t wide = truncated >= 9.2e18 ? INT64_MAX : truncated <= -9.2e18 ? INT64_MIN : int64_t(truncated);
    return int32_t(uint32_t(uint64_t(wide)));
}

// False means not a plain array, too long or out of memory. An empty array returns true but leaves
// *data untouched, so callers also test the pointer before claiming ownership.
template <typename T>
bool copyPlainArray(JSContextRef context, JSValueRef value, uint8_t** data, size_t* byteLength)
{
    JSObjectRef array = nullptr;
    int64_t length = plainArrayLength(context, value, &array);
    if (length < 0)
        return false;
    if (!length)
        return true;
    // From the C allocator because the view's destructor releases it with free().
    auto* values = static_cast<T*>(calloc(size_t(length), sizeof(T)));
    if (!values)
        return false;
    for (int64_t i = 0; i < length; ++i) {
        double number = jsValueToNumber(context, getPropertyAtIndex(context, array, unsigned(i)));
        if (std::isnan(number))
            number = 0;
        if constexpr (std::is_same_v<T, float>)
            values[i] = float(number);
        else
            values[i] = truncateToInt32(number);
    }
    *data = reinterpret_cast<uint8_t*>(values);
    *byteLength = size_t(length) * sizeof(T);
    return true;
}

} // namespace

// Kinds without a wider element, ArrayBuffer and None included, count as single bytes, so the
// result is never zero and can be a divisor.
size_t elementKindSize(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Uint16:
    case ElementKind::Int16: return 2;
    case ElementKind::Uint32:
    case ElementKind::Int32:
    case ElementKind::Float32: return 4;
    case ElementKind::Float64: return 8;
    default: return 1;
    }
}

TypedArrayView::TypedArrayView(JSContextRef context, JSValueRef value)
{
    JSTypedArrayType kind = typedArrayKindOf(context, value);
    ElementKind elementKind = elementKindOf(kind);
    if (elementKind == ElementKind::None)
        return;
    // The kind is set only once the bytes have been lent, so a failed lend does not leave a view
    // that claims an element type.
    if (lend(context, value))
        kind_ = elementKind;
}

bool TypedArrayView::lend(JSContextRef context, JSValueRef value)
{
    lent_ = typedArrayBytes(context, JSValueToObject(context, value, nullptr), &data_, &byteLength_);
    return lent_;
}

// Scripts that run while a view is held can detach or replace the array's storage. This asks for
// the bytes again and compares pointer and length; a view that was not lent has nothing to recheck
// and answers true.
bool TypedArrayView::stillLent(JSContextRef context, JSValueRef value) const
{
    if (!lent_)
        return true;
    uint8_t* data = nullptr;
    size_t byteLength = 0;
    typedArrayBytes(context, JSValueToObject(context, value, nullptr), &data, &byteLength);
    return data == data_ && byteLength == byteLength_;
}

TypedArrayView::~TypedArrayView()
{
    if (ownsCopy_)
        free(data_);
}

// Only an Int32Array is lent. Any other typed array is not converted and leaves the view without
// data, though its kind still reads Int32. A plain [1.9, -2.5] is copied as 1 and -2.
Int32ArrayView::Int32ArrayView(JSContextRef context, JSValueRef value)
{
    kind_ = ElementKind::Int32;
    JSTypedArrayType kind = typedArrayKindOf(context, value);
    if (kind == kJSTypedArrayTypeInt32Array) {
        lend(context, value);
    } else if (kind == kJSTypedArrayTypeNone) {
        ownsCopy_ = copyPlainArray<int32_t>(context, value, &data_, &byteLength_) && data_;
    }
}

// Same rules as the int32 view, with plain array elements narrowed from double to float.
Float32ArrayView::Float32ArrayView(JSContextRef context, JSValueRef value)
{
    kind_ = ElementKind::Float32;
    JSTypedArrayType kind = typedArrayKindOf(context, value);
    if (kind == kJSTypedArrayTypeFloat32Array) {
        lend(context, value);
    } else if (kind == kJSTypedArrayTypeNone) {
        ownsCopy_ = copyPlainArray<float>(context, value, &data_, &byteLength_) && data_;
    }
}

Uint8ArrayOutView::Uint8ArrayOutView(JSContextRef context, JSValueRef value)
{
    JSTypedArrayType kind = typedArrayKindOf(context, value);
    if (kind == kJSTypedArrayTypeUint8Array || kind == kJSTypedArrayTypeUint8ClampedArray) {
        if (lend(context, value))
            kind_ = ElementKind::Uint8;
        return;
    }
    if (kind != kJSTypedArrayTypeNone)
        return;
    JSObjectRef array = nullptr;
    int64_t length = plainArrayLength(context, value, &array);
    if (length <= 0)
        return;
    // The script's current elements are not read. With a plain array of length 4 and native code
    // that fills two bytes, the other two elements become 0 in the script.
    data_ = static_cast<uint8_t*>(calloc(size_t(length), 1));
    if (!data_)
        return;
    byteLength_ = size_t(length);
    kind_ = ElementKind::Uint8;
    ownsCopy_ = true;
    context_ = context;
    array_ = array;
    writeBack_ = true;
}

// Runs before the base destructor frees data_, so the buffer is still valid here. Scripts see the
// results only after the view is gone, and the context must still be alive at that point. A lent
// array needs no write-back.
Uint8ArrayOutView::~Uint8ArrayOutView()
{
    if (!writeBack_ || !data_)
        return;
    for (size_t i = 0; i < byteLength_; ++i)
        setPropertyAtIndex(context_, array_, unsigned(i), jsMakeNumber(context_, data_[i]));
}

} // namespace tolvan
