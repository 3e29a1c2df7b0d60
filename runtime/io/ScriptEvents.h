#pragma once
// Calls on a script callback object with texts and bytes, for the request and file-system
// listeners. Main thread only; a member that is missing or not a function is skipped.

#include "runtime/core/JsStringTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvan {

class NativeObject;

// The member named by `index` with a string and an ArrayBuffer of the bytes.
void fireEventWithStringAndBuffer(NativeObject* target, JsStringIndex index, const std::string& text,
                                  const uint8_t* bytes, size_t length);
// The member named by `index` with two strings.
void fireEventWithStrings(NativeObject* target, JsStringIndex index, const std::string& first, const std::string& second);
// The member `name` with one string.
void callJsMethodWithString(NativeObject* target, const char* name, const std::string& text);
// Whether the member `name` is a function.
bool hasJsMethod(NativeObject* target, const char* name);

} // namespace tolvan
