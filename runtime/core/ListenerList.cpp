#include "runtime/core/ListenerList.h"

#include "runtime/core/CoreFunction.h"

#include <algorithm>

namespace tolvan {

void ListenerList::add(CoreFunction* function, NativeObject* thisObject)
{
    Listener listener {function, thisObject};
    if (!function || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    NativeObject::retain(thisObject);
    NativeObject::retain(function);
    listeners_.push_back(listener);
}

void ListenerList::remove(CoreFunction* function, NativeObject* thisObject)
{
    if (!function)
        return;
    auto found = std::find(listeners_.begin(), listeners_.end(), Listener {function, thisObject});
    if (found == listeners_.end())
        return;
    listeners_.erase(found);
    NativeObject::release(function);
    NativeObject::release(thisObject);
}

void ListenerList::clear()
{
    std::vector<Listener> old;
    old.swap(listeners_);
    for (const Listener& listener : old) {
        NativeObject::release(listener.function);
        NativeObject::release(listener.thisObject);
    }
}

void ListenerList::call(size_t argCount, const ScriptValue* args)
{
    // A listener may add or remove listeners: walk a copy, skipping pairs removed meanwhile.
    // The copy holds its own references, so a removed pair cannot be freed and its address
    // reused by a new listener during the pass.
    std::vector<Listener> snapshot = listeners_;
    for (const Listener& listener : snapshot) {
        NativeObject::addRef(listener.function);
        NativeObject::addRef(listener.thisObject);
    }
    for (const Listener& listener : snapshot) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener.function->call(ResultType::Ignore, listener.thisObject, argCount, args);
    }
    for (const Listener& listener : snapshot) {
        NativeObject::unref(listener.function);
        NativeObject::unref(listener.thisObject);
    }
}

void addListener(ListenerList& list, CoreFunction* function, NativeObject* thisObject) { list.add(function, thisObject); }

void removeListener(ListenerList& list, CoreFunction* function, NativeObject* thisObject) { list.remove(function, thisObject); }

void clearListeners(ListenerList& list) { list.clear(); }

void callListeners(ListenerList& list, size_t argCount, const ScriptValue* args) { list.call(argCount, args); }

} // namespace tolvan
