#pragma once
// The script object behind a display-list object (an `NrNode`, a `NativeBitmapData`, ...).
// The display list tells it when its native object goes, so the script side never keeps a
// dangling link, and calls the script methods that the native objects raise.

namespace tolvan {

class DisplayObjectOwner {
public:
    virtual ~DisplayObjectOwner() = default;
    // The native object was released; forget it.
    virtual void displayObjectReleased() = 0;
    // Calls a method without arguments on the script object (a particle's "oncomplete").
    virtual void callScriptMethod(const char* name) = 0;
};

} // namespace tolvan
