#pragma once
// The engine strings that native code uses again and again (property names and the callback
// method names of requests, sockets and storage), made once per process and never released,
// so later global contexts reuse them.

typedef struct OpaqueJSString* JSStringRef;

namespace tolvan {

enum class JsStringIndex : int {
    Empty = 0,
    Name = 1,
    Prototype = 2,
    Length = 3,
    Type = 4,
    Size = 5,
    Index = 6,
    X = 7,
    Y = 8,
    Width = 9,
    Height = 10,
    Left = 11,
    Right = 12,
    Top = 13,
    Bottom = 14,
    RangeMin = 15,
    RangeMax = 16,
    Precision = 17,
    OnSuccess = 18,
    OnError = 19,
    OnOpen = 20,
    OnMessageEvent = 21,
    OnCloseEvent = 22,
    OnErrorEvent = 23,
};

constexpr int jsStringCount = 24;

extern JSStringRef jsStringTable[jsStringCount];

// Main thread; does nothing after the first call.
void initJsStringTable();
// Null for an index outside the table or before initJsStringTable.
JSStringRef jsStringAt(int index);
inline JSStringRef jsStringAt(JsStringIndex index) { return jsStringAt(int(index)); }

} // namespace tolvan
