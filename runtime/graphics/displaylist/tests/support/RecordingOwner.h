#pragma once
// A stand-in for a script object that owns a display-list object: records what the native
// side tells it and can run a test's action when a script method is called.

#include <functional>
#include <string>
#include <vector>

#include "runtime/graphics/displaylist/DisplayObjectOwner.h"

namespace tolvan::testing {

struct RecordingOwner : DisplayObjectOwner {
    void displayObjectReleased() override { released = true; }
    void callScriptMethod(const char* name) override
    {
        calls.emplace_back(name);
        if (onCall)
            onCall();
    }

    bool released = false;
    std::vector<std::string> calls;
    std::function<void()> onCall;
};

} // namespace tolvan::testing
