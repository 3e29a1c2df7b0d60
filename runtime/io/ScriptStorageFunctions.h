#pragma once
// The storage functions of `tolvan_native`, over the current local and session stores.
// Arguments arrive as texts ("undefined" for one not passed); a get answers the text, or
// null when the key is not stored; the key list answers a JSON array of the stored keys.
// While no store is open they do nothing and find nothing. Rows for the function set:
//
//     ScriptFunctions::function<"localStorageSetItem", &localStorageSetItem>(),
//
// Main thread only.

#include "runtime/core/ScriptBinding.h"

#include <string>

namespace tolvan {

void localStorageSetItem(std::string key, std::string value);
JSValueRef localStorageGetItem(JSContextRef context, std::string key);
void localStorageRemoveItem(std::string key);
void localStorageClear();
std::string localStorageGetItemKeyList();
void sessionStorageSetItem(std::string key, std::string value);
JSValueRef sessionStorageGetItem(JSContextRef context, std::string key);
void sessionStorageRemoveItem(std::string key);
void sessionStorageClear();

} // namespace tolvan
