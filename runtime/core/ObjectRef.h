#pragma once
// A member that owns one protected reference to a native object (NativeObject::retain), so
// the object and its wrapper stay alive while the member holds it.

#include "runtime/core/NativeObject.h"

#include <type_traits>

namespace tolvan {

template <typename T = NativeObject>
class ObjectRef {
    static_assert(std::is_base_of_v<NativeObject, T>);

public:
    ObjectRef() = default;
    explicit ObjectRef(T* object) { assign(object); }
    ~ObjectRef() { assign(nullptr); }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    // Nothing when the same object is assigned again; otherwise retain the new, release the old.
    void assign(T* object)
    {
        if (object == object_)
            return;
        NativeObject::retain(object);
        T* old = object_;
        object_ = object;
        NativeObject::release(old);
    }
    void clear() { assign(nullptr); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

} // namespace tolvan
