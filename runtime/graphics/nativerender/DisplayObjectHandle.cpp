#include "runtime/graphics/nativerender/DisplayObjectHandle.h"

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptCall.h"
#include "runtime/graphics/nativerender/NativeRenderService.h"

namespace tolvan {

DisplayObjectHandle::~DisplayObjectHandle()
{
    // A display list that went first has already cleared the id through
    // displayObjectReleased, so a later list never sees ids that were not its own.
    if (id_ != 0) {
        if (DisplayList* live = list())
            live->scriptObjectFinalized(kind_, id_);
    }
}

void DisplayObjectHandle::displayObjectReleased()
{
    id_ = 0;
    updateConstant(this, "nativeId", 0);
}

void DisplayObjectHandle::callScriptMethod(const char* name) { callJsMethod(this, ResultType::Ignore, name, 0, nullptr); }

DisplayList* DisplayObjectHandle::list()
{
    NativeRenderService* service = NativeRenderService::current();
    return service ? &service->displayList() : nullptr;
}

} // namespace tolvan
