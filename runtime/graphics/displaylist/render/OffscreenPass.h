#pragma once
// An offscreen render target of the display-list walk: a filter or mask pass for one frame,
// whose render buffer goes back to its pool as the pass ends, or the buffer a node cached as
// bitmap keeps between frames, which goes back to the display list after the commands that
// use it have run.

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderCache.h"
#include "runtime/graphics/displaylist/render/PassPool.h"
#include "runtime/graphics/displaylist/render/RenderState.h"

namespace tolvan {

class OffscreenPass : public RenderCache {
public:
    // `pool` (or none for a cache) must outlive the pass.
    OffscreenPass(DisplayList& l, uint32_t id, PassPool* p = nullptr) : list(l), pool(p) { state.renderBufferId = id; }
    OffscreenPass(const OffscreenPass&) = delete;
    OffscreenPass& operator=(const OffscreenPass&) = delete;
    ~OffscreenPass() override
    {
        if (pool)
            pool->giveBack(state.renderBufferId);
        else
            list.deferRelease(DisplayList::ObjectKind::RenderBuffer, int32_t(state.renderBufferId));
    }

    // The node units a pass pixel holds less than one of: a pass larger than the screen can
    // show is drawn at the screen's size and stretched back (1 when it fits as it is).
    float nodeWidth() const { return state.width / scaleX; }
    float nodeHeight() const { return state.height / scaleY; }

    DisplayList& list;
    PassPool* pool;
    RenderState state;
    float scaleX = 1;
    float scaleY = 1;
};

} // namespace tolvan
