/*
 * Creates filter handles and passes shader text from scripts to the matching display-list record,
 * which is looked up by id on each call rather than kept here.
 */
#include "runtime/graphics/nativerender/NativeFilter.h"

#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"

namespace tolvan {

NativeFilter* NativeFilter::create()
{
    auto* object = new NativeFilter;
    object->make(&DisplayList::createFilter);
    return object;
}

void NativeFilter::ensureJsObject(JSContextRef context) { createJsObject(context, nativeFilterScriptClass(), this); }

void NativeFilter::setFilterData(std::string vertexSource, std::string fragmentSource, std::string uniformNames)
{
    DisplayList* live = list();
    // Without a live list or a record for this id, the data is dropped silently.
    std::shared_ptr<FilterRecord> record = live ? live->filter(nativeId()) : nullptr;
    if (!record)
        return;
    record->vertexSource = std::move(vertexSource);
    record->fragmentSource = std::move(fragmentSource);
    record->setUniformNames(uniformNames);
}

} // namespace tolvan
