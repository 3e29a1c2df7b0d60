#pragma once
// What the renderer keeps on a node between frames: the texture of a text or graphics node,
// the render target of a node cached as bitmap. The display list only holds and drops it;
// the renderer's implementation frees its GL objects (or queues them) in its destructor.

namespace tolvan {

class RenderCache {
public:
    virtual ~RenderCache() = default;
};

} // namespace tolvan
