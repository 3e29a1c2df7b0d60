#pragma once
// The batched GL path's native side: the table of batch objects (the script's names for WebGL
// objects), the table of registered contexts (targets), and the target the stream selected
// last, which persists from batch to batch. Batch objects and targets each hold a reference on
// it, so it outlives them all. Main thread only.

#include "base/HandleTable.h"
#include "runtime/core/NativeObject.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tolvan {

class BatchObject;
class BatchTarget;
class CanvasContext2D;
class DrawingContext;
class WebGLObject;
class WebGLRenderingContext;

class GLBatch : public NativeObject {
public:
    // Reference count 1, for the script wrapper to take over.
    static GLBatch* create();
    ~GLBatch() override;
    void ensureJsObject(JSContextRef context) override;

    // The most batch objects the page keeps alive, in all its batches together: generous (a
    // game asks for 50 at a time and holds a few thousand), and far below what exhausts memory.
    static constexpr uint32_t kMaxObjects = 1u << 18;
    // Whether n more objects stay within kMaxObjects.
    static bool canCreateObjects(int32_t n);
    // n fresh objects (kind none), each in the table with its creation reference for the
    // caller; fewer when the table cannot grow, none past kMaxObjects.
    std::vector<BatchObject*> createObjects(int32_t n);
    // The live object or target of an id; null for 0, an id past the table or a free slot.
    BatchObject* object(uint32_t id) const;
    BatchTarget* target(uint32_t id) const;

    // Registers a context (exactly one of the two) and answers its target id; 0 when the table
    // cannot grow. A context registered here already keeps its id; one registered with another
    // batch moves here, and its old id is freed.
    int32_t registerContext(WebGLRenderingContext* webgl, CanvasContext2D* canvas);

    // The WebGL context of the current target, attached; null when there is none (no target,
    // a 2D target, a lost context). The direct queries run on it.
    WebGLRenderingContext* currentWebGL() const;

    // The batch object that holds `object`, the script's name for it; null for none.
    BatchObject* holderOf(const NativeObject* object) const;

    // The records call these as they go.
    void removeObject(uint32_t id);
    void forgetTarget(BatchTarget* target);
    void noteHolder(const WebGLObject* object, BatchObject* holder);
    void forgetHolder(const WebGLObject* object, const BatchObject* holder);

    BatchTarget* currentTarget = nullptr;

private:
    GLBatch() = default;

    HandleTable objects_;
    HandleTable targets_;
    // Each WebGL object a create command made, by the batch object it was made for.
    std::unordered_map<const NativeObject*, BatchObject*> holders_;
};

} // namespace tolvan
