/*
 * Keeps one process-wide registry of script handles: a map from script object to handle for
 * lookups, and a doubly linked list that also reaches handles whose value is already gone. The
 * constructor protects the value and enters the handle in both. Releasing the value undoes only
 * the protection and the map entry; the list link and the count last until the destructor runs.
 */
#include "runtime/core/ScriptHandle.h"

#include <JavaScriptCore/JavaScript.h>

#include <unordered_map>

namespace tolvan {
namespace {

struct Handles {
    std::unordered_map<JSObjectRef, ScriptHandle*> map;
    ScriptHandle* head = nullptr;
    int count = 0;
};

Handles& handles()
{
    static Handles instance;
    return instance;
}

} // namespace

ScriptHandle::ScriptHandle(JSContextRef context, JSObjectRef value)
{
    protectCount = 1;
    auto& all = handles();
    next_ = all.head;
    if (next_)
        next_->previous_ = this;
    all.head = this;
    ++all.count;
    if (value) {
        all.map.max_load_factor(1.0f);
        all.map[value] = this;
        jsContext = JSContextGetGlobalContext(context);
        JSValueProtect(context, value);
        jsObject = value;
    }
}

ScriptHandle::~ScriptHandle()
{
    // Inside a destructor this call resolves to this class's version, not an override. It does
    // nothing when releaseAll has already dropped the value.
    releaseScriptValue();
    protectCount = 0;
    auto& all = handles();
    if (previous_)
        previous_->next_ = next_;
    else if (all.head == this)
        all.head = next_;
    if (next_)
        next_->previous_ = previous_;
    previous_ = next_ = nullptr;
    --all.count;
}

void ScriptHandle::ensureJsObject(JSContextRef) {}

void ScriptHandle::releaseScriptValue()
{
    if (!jsObject)
        return;
    JSObjectRef value = jsObject;
    JSGlobalContextRef context = jsContext;
    auto& map = handles().map;
    auto found = map.find(value);
    // A later handle for the same object may have replaced the entry, so a handle erases only its
    // own.
    if (found != map.end() && found->second == this)
        map.erase(found);
    jsObject = nullptr;
    jsContext = nullptr;
    JSValueUnprotect(context, value);
}

ScriptHandle* ScriptHandle::find(JSValueRef value)
{
    auto& map = handles().map;
    auto found = map.find(const_cast<JSObjectRef>(value));
    return found == map.end() ? nullptr : found->second;
}

void ScriptHandle::releaseAll()
{
    for (ScriptHandle* handle = handles().head; handle; handle = handle->next_)
        handle->releaseScriptValue();
    handles().map.clear();
}

int ScriptHandle::liveCount() { return handles().count; }

} // namespace tolvan
