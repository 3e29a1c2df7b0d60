#pragma once
// The script side of one display-list object (node, bitmap data, filter or render buffer):
// it keeps the object's id while the object lives. When the script object is collected, the
// native object is handed to the display list for release after the next command buffer.

#include "runtime/core/NativeObject.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"

#include <cstdint>

namespace tolvan {

class DisplayObjectHandle : public NativeObject, public DisplayObjectOwner {
public:
    ~DisplayObjectHandle() override;

    // 0 when the object was never made or is gone.
    int32_t nativeId() const { return id_; }

    // The wrapper's nativeId reads 0 from now on, as the native side has it.
    void displayObjectReleased() override;
    void callScriptMethod(const char* name) override;

protected:
    explicit DisplayObjectHandle(DisplayList::ObjectKind kind) : kind_(kind) {}
    // The live display list, or none (no runtime, or it stopped).
    static DisplayList* list();
    void adopt(uint32_t id) { id_ = int32_t(id); }
    // Makes the object with `factory` of the live display list, this as its owner.
    template <typename Record>
    void make(Record* (DisplayList::*factory)(DisplayObjectOwner*))
    {
        DisplayList* live = list();
        if (Record* record = live ? (live->*factory)(this) : nullptr)
            adopt(uint32_t(record->id));
    }

private:
    const DisplayList::ObjectKind kind_;
    int32_t id_ = 0;
};

} // namespace tolvan
