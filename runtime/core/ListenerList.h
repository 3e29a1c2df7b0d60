#pragma once
// Script callbacks registered on a native object: pairs of a function and its this object
// (possibly null), each holding protected references.

#include "runtime/core/ScriptValue.h"

#include <vector>

namespace tolvan {

class CoreFunction;

class ListenerList {
public:
    struct Listener {
        CoreFunction* function;
        NativeObject* thisObject;
        bool operator==(const Listener&) const = default;
    };

    ListenerList() = default;
    ~ListenerList() { clear(); }
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Nothing for a null function or a pair already present.
    void add(CoreFunction* function, NativeObject* thisObject);
    void remove(CoreFunction* function, NativeObject* thisObject);
    void clear();
    // Calls every listener present when the call began and still present when its turn
    // comes; results are ignored.
    void call(size_t argCount, const ScriptValue* args);

    size_t size() const { return listeners_.size(); }

private:
    std::vector<Listener> listeners_;
};

void addListener(ListenerList& list, CoreFunction* function, NativeObject* thisObject);
void removeListener(ListenerList& list, CoreFunction* function, NativeObject* thisObject);
void clearListeners(ListenerList& list);
void callListeners(ListenerList& list, size_t argCount, const ScriptValue* args);

} // namespace tolvan
