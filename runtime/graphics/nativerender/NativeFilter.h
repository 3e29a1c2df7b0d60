#pragma once
// The script class NativeFilter: a colour-transform, blur, glow or custom shader filter
// that nodes list in their filters.

#include "runtime/graphics/nativerender/DisplayObjectHandle.h"

#include <string>

namespace tolvan {

class NativeFilter : public DisplayObjectHandle {
public:
    static NativeFilter* create();
    void ensureJsObject(JSContextRef context) override;

    // Both shader sources and the uniform names (each ended by a blank).
    void setFilterData(std::string vertexSource, std::string fragmentSource, std::string uniformNames);

private:
    NativeFilter() : DisplayObjectHandle(DisplayList::ObjectKind::Filter) {}
};

} // namespace tolvan
