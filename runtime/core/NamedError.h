#pragma once
// An Error whose name is the one given (as a DOMException of that name reads to scripts), for
// a binding to throw through its exception argument. Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <string_view>

namespace tolvan {

JSObjectRef makeNamedError(JSContextRef context, const char* name, std::string_view message);

} // namespace tolvan
