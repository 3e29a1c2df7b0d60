/*
 * Ties native objects to their script wrappers and settles when each side may go. A wrapper's
 * private data points to its object, and the bound set, which owns one plain reference per entry,
 * confirms that pointer before it is used. Handing an object to a script also lists it as held
 * with a protected reference, which a sweep drops some frames later. Wrappers finalized by the
 * collector queue their object's reference instead of dropping it, and the queue is emptied
 * outside the collector.
 */
#include "runtime/core/NativeObject.h"

#include "platform/MainThread.h"
#include "runtime/core/CoreFunction.h"
#include "runtime/core/CoreObject.h"
#include "runtime/core/JsValueHelpers.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace tolvan {
namespace {

struct Registry {
    // Objects that have a wrapper; membership holds one plain reference.
    std::unordered_set<NativeObject*> boundObjects;
    // Objects recently handed to a script; membership holds one protected reference.
    std::vector<NativeObject*> heldObjects;
    int32_t holdFrame = 0;

    // Bound references of objects whose wrapper the collector finalized, dropped later.
    std::mutex finalizedMutex;
    // One entry stands for one reference to drop, so an object can be listed twice. The mutex
    // guards this list and the flag below, not the rest of the registry.
    std::vector<NativeObject*> finalized;
    bool releaseScheduled = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Removes in constant time by moving the last entry into the gap: taking A out of [A, B, C] leaves
// [C, B] with C at index 0. The list's protected reference is not dropped here; the caller
// accounts for it.
void removeFromHeld(NativeObject* object)
{
    auto& held = registry().heldObjects;
    int32_t index = object->heldIndex;
    if (index < 0 || size_t(index) >= held.size() || held[size_t(index)] != object)
        return;
    NativeObject* last = held.back();
    held[size_t(index)] = last;
    last->heldIndex = index;
    held.pop_back();
    object->heldIndex = -1;
}

void deferRelease(NativeObject* object)
{
    auto& reg = registry();
    bool schedule = false;
    {
        std::lock_guard lock(reg.finalizedMutex);
        reg.finalized.push_back(object);
        if (!reg.releaseScheduled) {
            reg.releaseScheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        MainThread::post([] { releaseFinalizedObjects(); });
}

} // namespace

NativeObject::~NativeObject()
{
    if (jsObject) {
        // Destroyed while bound: only reachable when native code deletes an object itself.
        JSObjectSetPrivate(jsObject, nullptr);
        if (protectCount)
            JSValueUnprotect(jsContext, jsObject);
        jsObject = nullptr;
        jsContext = nullptr;
        registry().boundObjects.erase(this);
    }
    removeFromHeld(this);
}

void NativeObject::ensureJsObject(JSContextRef) {}

void NativeObject::addRef(NativeObject* object)
{
    if (object)
        ++object->refCount;
}

void NativeObject::unref(NativeObject* object)
{
    if (object && --object->refCount == 0)
        delete object;
}

void NativeObject::retain(NativeObject* object)
{
    if (!object)
        return;
    // Only the step from 0 to 1 protects the wrapper, so one engine protection stands for any
    // number of protected references. Without a wrapper the count still rises, and bindJsObject
    // protects later.
    if (object->protectCount++ == 0 && object->jsObject)
        JSValueProtect(object->jsContext, object->jsObject);
    ++object->refCount;
}

void NativeObject::release(NativeObject* object)
{
    if (!object)
        return;
    // Unprotects before unref, which may delete the object and with it the fields read here.
    if (object->protectCount > 0 && --object->protectCount == 0 && object->jsObject)
        JSValueUnprotect(object->jsContext, object->jsObject);
    unref(object);
}

void bindJsObject(JSContextRef context, NativeObject* object, JSObjectRef jsObject)
{
    if (!object || !jsObject)
        return;
    object->jsObject = jsObject;
    object->jsContext = JSContextGetGlobalContext(context);
    ++object->refCount;
    registry().boundObjects.insert(object);
    if (object->protectCount > 0)
        JSValueProtect(object->jsContext, jsObject);
}

void createJsObject(JSContextRef context, JSClassRef jsClass, NativeObject* object)
{
    if (!object || object->jsObject)
        return;
    JSObjectRef wrapper = JSObjectMake(context, jsClass, object);
    bindJsObject(context, object, wrapper);
}

void unbindJsObject(NativeObject* object)
{
    // Handles are never bound: their script value is not a wrapper.
    auto& reg = registry();
    if (!object || !object->jsObject || !reg.boundObjects.erase(object))
        return;
    JSObjectRef wrapper = object->jsObject;
    JSGlobalContextRef context = object->jsContext;
    JSObjectSetPrivate(wrapper, nullptr);
    if (object->protectCount)
        JSValueUnprotect(context, wrapper);
    // Cleared before the release below, so that it does not unprotect a second time.
    object->jsObject = nullptr;
    object->jsContext = nullptr;
    // Keep the object alive until both references are gone.
    ++object->refCount;
    // Example: the creator's, the bound and the held reference give a refCount of 3 and the
    // temporary one makes 4; release leaves 3 and the two unrefs leave 1, the creator's.
    if (object->heldIndex >= 0) {
        removeFromHeld(object);
        NativeObject::release(object);
    }
    NativeObject::unref(object); // the bound reference
    NativeObject::unref(object);
}

void finalizeJsObject(JSObjectRef jsObject)
{
    // Runs inside the collector: no engine call but reading the private data, and no
    // destruction here, since destructors may release other script values.
    auto* object = static_cast<NativeObject*>(JSObjectGetPrivate(jsObject));
    if (!object || object->jsObject != jsObject)
        return;
    object->jsObject = nullptr;
    object->jsContext = nullptr;
    auto& reg = registry();
    if (object->heldIndex >= 0) {
        // A held wrapper is protected and cannot be collected; kept for safety.
        removeFromHeld(object);
        // Counted down by hand because release could destroy the object inside the collector; the
        // queue drops the plain half of the reference.
        --object->protectCount;
        deferRelease(object);
    }
    if (reg.boundObjects.erase(object))
        deferRelease(object);
}

void releaseFinalizedObjects()
{
    auto& reg = registry();
    std::vector<NativeObject*> pending;
    {
        // The list is swapped out and unref runs without the lock, since a destructor may lead to
        // another finalization, which takes this same non-recursive mutex.
        std::lock_guard lock(reg.finalizedMutex);
        pending.swap(reg.finalized);
        reg.releaseScheduled = false;
    }
    for (NativeObject* object : pending)
        NativeObject::unref(object);
}

JSValueRef toJsObject(JSContextRef context, NativeObject* object)
{
    if (!object)
        return JSValueMakeNull(context);
    if (!object->jsObject)
        object->ensureJsObject(context);
    if (!object->jsObject)
        return JSValueMakeUndefined(context);
    auto& reg = registry();
    // A repeated hand-over takes no second reference; it just renews the stamp, which restarts the
    // hold.
    if (object->heldIndex < 0) {
        NativeObject::retain(object);
        reg.heldObjects.push_back(object);
        object->heldIndex = int32_t(reg.heldObjects.size() - 1);
    }
    object->holdStamp = reg.holdFrame;
    return object->jsObject;
}

NativeObject* wrappedNativeObject(JSObjectRef object)
{
    if (!object)
        return nullptr;
    // Not every object with private data is a wrapper: the engine gives the prototype object
    // of each class private data of its own. Only a pointer known to be bound is cast.
    void* data = JSObjectGetPrivate(object);
    if (!data)
        return nullptr;
    auto& bound = registry().boundObjects;
    auto found = bound.find(static_cast<NativeObject*>(data));
    if (found == bound.end() || (*found)->jsObject != object)
        return nullptr;
    return *found;
}

NativeObject* privateNativeObject(JSContextRef context, JSValueRef value)
{
    if (!jsValueIsObject(context, value))
        return nullptr;
    return wrappedNativeObject(const_cast<JSObjectRef>(value));
}

NativeObject* toNativeObject(JSContextRef context, JSValueRef value)
{
    if (!jsValueIsObject(context, value))
        return nullptr;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    if (!object)
        return nullptr;
    if (NativeObject* native = wrappedNativeObject(object)) {
        NativeObject::addRef(native);
        return native;
    }
    // A script object that already has a handle gets the same one again. A new handle below
    // already carries the caller's reference, so it needs no addRef.
    if (ScriptHandle* handle = ScriptHandle::find(object)) {
        NativeObject::addRef(handle);
        return handle;
    }
    if (JSObjectIsFunction(context, object))
        return new CoreFunction(context, object);
    return new CoreObject(context, object);
}

CoreFunction* toCoreFunction(JSContextRef context, JSValueRef value)
{
    if (!jsValueIsObject(context, value))
        return nullptr;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    if (!object || !JSObjectIsFunction(context, object))
        return nullptr;
    if (ScriptHandle* handle = ScriptHandle::find(object)) {
        auto* function = dynamic_cast<CoreFunction*>(handle);
        NativeObject::addRef(function);
        return function;
    }
    return new CoreFunction(context, object);
}

void unbindAllJsObjects()
{
    auto& bound = registry().boundObjects;
    // Starts from begin() each time, because unbinding erases from the set and may destroy objects
    // that erase more. The loop ends because code that clears a bound object's jsObject also
    // erases its entry.
    while (!bound.empty())
        unbindJsObject(*bound.begin());
}

void releaseAllHandles() { ScriptHandle::releaseAll(); }

void releaseHeldObjects()
{
    std::vector<NativeObject*> held;
    held.swap(registry().heldObjects);
    // Indices are all reset before the first release: a destructor may unbind another object of
    // this list, and unbindJsObject would release one still marked as held a second time.
    for (NativeObject* object : held)
        object->heldIndex = -1;
    for (NativeObject* object : held)
        NativeObject::release(object);
}

void sweepHeldObjects()
{
    auto& reg = registry();
    std::vector<NativeObject*> expired;
    size_t kept = 0;
    for (NativeObject* object : reg.heldObjects) {
        // An object stamped at frame 10 survives the sweep at frame 14 (difference 4) and expires
        // in the one at frame 15.
        if (reg.holdFrame - object->holdStamp > 4) {
            object->heldIndex = -1;
            expired.push_back(object);
        } else {
            object->heldIndex = int32_t(kept);
            reg.heldObjects[kept++] = object;
        }
    }
    reg.heldObjects.resize(kept);
    // Released after the list is compacted, since destructors may themselves change heldObjects.
    for (NativeObject* object : expired)
        NativeObject::release(object);
}

void advanceHoldFrame()
{
    sweepHeldObjects();
    ++registry().holdFrame;
    releaseFinalizedObjects();
}

int32_t holdFrame() { return registry().holdFrame; }

void resetHoldFrame() { registry().holdFrame = 0; }

int boundObjectCount() { return int(registry().boundObjects.size()); }

int heldObjectCount() { return int(registry().heldObjects.size()); }

bool isHeld(const NativeObject* object) { return object && object->heldIndex >= 0; }

} // namespace tolvan
