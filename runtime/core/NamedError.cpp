#include "runtime/core/NamedError.h"

#include "runtime/core/JsValueHelpers.h"

namespace tolvan {

JSObjectRef makeNamedError(JSContextRef context, const char* name, std::string_view message)
{
    JSValueRef text = jsMakeString(context, message);
    JSObjectRef error = JSObjectMakeError(context, 1, &text, nullptr);
    if (error)
        setNamedProperty(context, error, "name", jsMakeString(context, name));
    return error;
}

} // namespace tolvan
