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

    // The node units a pass pixel holds less than one of: a pass larger than the screen can
    // show is drawn at the screen's size and stretched back (1 when it fits as it is).
    float nodeWidth() const { return state.width / scaleX; }
    float nodeHeight() const { return state.height / scaleY; }

    DisplayList& list;
    RenderState state;
    float scaleX = 1;
    float scaleY = 1;
};

} // namespace tolvan
