/*
 * Fills one process-wide table of engine strings on the first call and hands out borrowed entries
 * by index; callers must not release them.
 */
#include "runtime/core/JsStringTable.h"

#include <JavaScriptCore/JavaScript.h>

namespace tolvan {

JSStringRef jsStringTable[jsStringCount] = {};

namespace {

// The strings live for the process; they are released only when it ends.
struct TableRelease {
    // Clearing each slot makes a later lookup give null instead of a released string.
    ~TableRelease()
    {
        for (JSStringRef& string : jsStringTable) {
            if (string)
                JSStringRelease(string);
            string = nullptr;
        }
    }
} tableRelease;

} // namespace

void initJsStringTable()
{
    // The order must match JsStringIndex, which is used as the position.
    static const char* const texts[jsStringCount] = {
        "", "name", "prototype", "length", "type", "size", "index", "x", "y", "width", "height",
        "left", "right", "top", "bottom", "rangeMin", "rangeMax", "precision",
        "onSuccess", "onError", "onopen", "$onmsg", "$onclose", "$onerror",
    };
    // Slot 0 is filled first, so it tells whether the table was made.
    if (jsStringTable[0])
        return;
    for (int i = 0; i < jsStringCount; ++i)
        jsStringTable[i] = JSStringCreateWithUTF8CString(texts[i]);
}

JSStringRef jsStringAt(int index)
{
    if (index < 0 || index >= jsStringCount)
        return nullptr;
    return jsStringTable[index];
}

} // namespace tolvan
