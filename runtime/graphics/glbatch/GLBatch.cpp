#include "runtime/graphics/glbatch/GLBatch.h"

#include "runtime/graphics/canvas2d/CanvasContext2D.h"
#include "runtime/graphics/glbatch/BatchObject.h"
#include "runtime/graphics/glbatch/BatchTarget.h"
#include "runtime/graphics/webgl/WebGLObject.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include <memory>

namespace tolvan {

namespace {

// The batch objects in the tables of every batch. A page may make any number of batches, so the
// cap counts them all; one page runs at a time, and stopping it frees all its objects, so this
// is the page's count.
uint32_t liveObjects = 0;

} // namespace

GLBatch* GLBatch::create() { return new GLBatch(); }

// Every object and target holds a reference, so both tables are empty by now.
GLBatch::~GLBatch() = default;

bool GLBatch::canCreateObjects(int32_t n) { return n <= 0 || uint64_t(liveObjects) + uint64_t(n) <= kMaxObjects; }

std::vector<BatchObject*> GLBatch::createObjects(int32_t n)
{
    std::vector<BatchObject*> made;
    if (!canCreateObjects(n))
        return made;
    for (int32_t i = 0; i < n; ++i) {
        auto* object = new BatchObject(this);
        const uint32_t id = handleTableAdd(objects_, object);
        if (!id) {
            NativeObject::unref(object);
            break;
        }
        object->id = int32_t(id);
        ++liveObjects;
        made.push_back(object);
    }
    return made;
}

BatchObject* GLBatch::object(uint32_t id) const { return handleTableLookupAs<BatchObject>(objects_, id); }

BatchTarget* GLBatch::target(uint32_t id) const { return handleTableLookupAs<BatchTarget>(targets_, id); }

int32_t GLBatch::registerContext(WebGLRenderingContext* webgl, CanvasContext2D* canvas)
{
    DrawingContext* context = webgl ? static_cast<DrawingContext*>(webgl) : canvas;
    if (!context)
        return 0;
    auto* existing = dynamic_cast<BatchTarget*>(context->batchTarget.get());
    if (existing && existing->owner == this)
        return existing->id;
    auto record = std::make_unique<BatchTarget>(this, webgl, canvas);
    const uint32_t id = handleTableAdd(targets_, record.get());
    if (!id)
        return 0;
    record->id = int32_t(id);
    // Replacing a registration with another batch destroys it, which frees its id there.
    context->batchTarget = std::move(record);
    return int32_t(id);
}

WebGLRenderingContext* GLBatch::currentWebGL() const
{
    WebGLRenderingContext* webgl = currentTarget ? currentTarget->webgl : nullptr;
    return webgl && webgl->ensureAttached() ? webgl : nullptr;
}

void GLBatch::removeObject(uint32_t id)
{
    const uint32_t before = objects_.count;
    handleTableRemove(objects_, id);
    liveObjects -= before - objects_.count;
}

BatchObject* GLBatch::holderOf(const NativeObject* object) const
{
    auto found = holders_.find(object);
    return found == holders_.end() ? nullptr : found->second;
}

void GLBatch::noteHolder(const WebGLObject* object, BatchObject* holder)
{
    if (object)
        holders_[object] = holder;
}

void GLBatch::forgetHolder(const WebGLObject* object, const BatchObject* holder)
{
    auto found = object ? holders_.find(object) : holders_.end();
    if (found != holders_.end() && found->second == holder)
        holders_.erase(found);
}

void GLBatch::forgetTarget(BatchTarget* target)
{
    if (target->id != -1)
        handleTableRemove(targets_, uint32_t(target->id));
    if (currentTarget == target)
        currentTarget = nullptr;
}

} // namespace tolvan
