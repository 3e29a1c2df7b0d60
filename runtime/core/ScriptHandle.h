#pragma once
// A native object standing for a script value that native code keeps (a callback, the
// runtime object). Its value is protected for the handle's whole life, and at most one
// handle exists per script value. Main thread only.

#include "runtime/core/NativeObject.h"

namespace tolvan {

class ScriptHandle : public NativeObject {
public:
    ~ScriptHandle() override;

    // The value is the script object itself: nothing to make.
    void ensureJsObject(JSContextRef context) override;
    // Forgets the value: removes it from the handle map and unprotects it.
    virtual void releaseScriptValue();

    bool hasValue() const { return jsObject != nullptr; }
    // The handle that stands for `value`, or null.
    static ScriptHandle* find(JSValueRef value);
    // Every live handle forgets its value (engine teardown).
    static void releaseAll();
    static int liveCount();

protected:
    ScriptHandle(JSContextRef context, JSObjectRef value);

private:
    ScriptHandle* previous_ = nullptr;
    ScriptHandle* next_ = nullptr;
};

} // namespace tolvan
