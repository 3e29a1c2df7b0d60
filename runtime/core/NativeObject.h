#pragma once
// Base of every native object a script can hold. Its life is counted twice: `refCount`
// counts native references, `protectCount` those that also keep the script wrapper alive
// (the wrapper is protected from the collector while it is not 0). The wrapper is made on
// the first hand-over to a script; a hand-over also holds the object for four presented
// frames, so that the script has time to store it before only its own references keep it.
// Main thread only.

#include "runtime/core/ScriptTypes.h"

#include <cstdint>

namespace tolvan {

class CoreFunction;

class NativeObject {
public:
    NativeObject() = default;
    NativeObject(const NativeObject&) = delete;
    NativeObject& operator=(const NativeObject&) = delete;
    virtual ~NativeObject();

    // Makes the script wrapper of a natively created object; the base makes none.
    virtual void ensureJsObject(JSContextRef context);

    // Plain references; null is ignored. The last release destroys the object.
    static void addRef(NativeObject* object);
    static void unref(NativeObject* object);
    // Protected references: also keep the wrapper (when there is one) from the collector.
    static void retain(NativeObject* object);
    static void release(NativeObject* object);

    JSObjectRef jsObject = nullptr;
    JSGlobalContextRef jsContext = nullptr;
    int32_t refCount = 1;
    int32_t protectCount = 0;
    int32_t holdStamp = 0;
    // Position in the hold list, -1 while not held.
    int32_t heldIndex = -1;
};

// Stores the wrapper and takes the bound reference. A wrapper made while protected
// references exist is protected at once, so that they keep it as they keep any other.
void bindJsObject(JSContextRef context, NativeObject* object, JSObjectRef jsObject);
// Makes and binds a wrapper of `jsClass` when the object has none.
void createJsObject(JSContextRef context, JSClassRef jsClass, NativeObject* object);
void unbindJsObject(NativeObject* object);
// The finalizer of every native script class.
void finalizeJsObject(JSObjectRef jsObject);

// Hands an object to a script: the wrapper (made when missing) held for four frames.
// Null for a null object, undefined when no wrapper could be made.
JSValueRef toJsObject(JSContextRef context, NativeObject* object);
// The native side of a script value with one plain reference for the caller: the wrapped
// native object, or the handle that stands for the script object (made when missing).
NativeObject* toNativeObject(JSContextRef context, JSValueRef value);
// The handle of a callable script object, with one plain reference; null otherwise.
CoreFunction* toCoreFunction(JSContextRef context, JSValueRef value);
// The wrapped native object of a script value without a reference: null unless the value
// is the wrapper of a live native object.
NativeObject* privateNativeObject(JSContextRef context, JSValueRef value);
NativeObject* wrappedNativeObject(JSObjectRef object);

void unbindAllJsObjects();
void releaseAllHandles();
void releaseHeldObjects();
void sweepHeldObjects();
// Once per frame in which something was drawn, after the frame was presented.
void advanceHoldFrame();
int32_t holdFrame();
void resetHoldFrame();
// Objects whose wrapper the collector finalized lose their bound reference here, outside
// the collector (their destruction may call into the engine). Runs by itself on the main
// loop; the engine also calls it after collections and each frame.
void releaseFinalizedObjects();

// Introspection for tests.
int boundObjectCount();
int heldObjectCount();
bool isHeld(const NativeObject* object);

} // namespace tolvan
