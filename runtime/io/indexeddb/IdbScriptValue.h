#pragma once
// Script values on their way into a store. A text and a number stay themselves; any other
// value is written as "tagged JSON": JSON in which a Date, an ArrayBuffer or a typed array
// is an object {"\u0000": kind, "v": milliseconds or base64 bytes}, and an object key that
// begins with "\u0000" has one more "\u0000" in front. Scripts revive the tags when they
// read (the indexedDB wrapper), so the bytes and dates come back as the same kind of object.

#include "runtime/io/indexeddb/IdbValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tolvan {

// The stored form of `value`; undefined is Missing. False, with `error` naming the value, for
// what has no stored form: a function, a symbol, a BigInt, an object that contains itself or
// nesting deeper than a stack can follow.
bool idbStoredValue(JSContextRef context, JSValueRef value, IdbValue& out, std::string& error);

} // namespace tolvan
