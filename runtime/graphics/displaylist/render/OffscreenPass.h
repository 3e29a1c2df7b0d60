#pragma once
// An offscreen render target of the display-list walk: a filter or mask pass for one frame,
// or the buffer a node cached as bitmap keeps between frames. Its render buffer goes back to
// the display list after the commands that use it have run.

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderCache.h"
#include "runtime/graphics/displaylist/render/RenderState.h"

namespace tolvan {

class OffscreenPass : public RenderCache {
public:
    OffscreenPass(DisplayList& l, uint32_t id) : list(l) { state.renderBufferId = id; }
    OffscreenPass(const OffscreenPass&) = delete;
    OffscreenPass& operator=(const OffscreenPass&) = delete;
    ~OffscreenPass() override { list.deferRelease(DisplayList::ObjectKind::RenderBuffer, int32_t(state.renderBufferId)); }

    DisplayList& list;
    RenderState state;
};

} // namespace tolvan
