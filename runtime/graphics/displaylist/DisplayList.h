#pragma once
// The display list: the id tables of nodes, bitmap data, filters and render buffers (each
// object is owned here from creation to release), the root, the deferred release lists, the
// per-frame callbacks, and what text layout measures with. The runtime keeps one for the
// process; everything runs on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/HandleTable.h"
#include "runtime/graphics/displaylist/FrameCallbackList.h"
#include "runtime/graphics/displaylist/TextMeasure.h"

namespace tolvan {

class BitmapDataRecord;
class DisplayNode;
class DisplayObjectOwner;
class FilterRecord;
struct RenderBufferRecord;

class DisplayList {
public:
    enum class ObjectKind { BitmapData, Node, Filter, RenderBuffer };

    DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    // Performs the pending releases, then releases whatever is left.
    ~DisplayList();

    // The node of a script type number (0 container, 1 bitmap, 7 text, 8 graphics, 9 sprite,
    // 10 particle, 11 bitmap quads, 12 mesh, 13 the stage, which becomes the root); none for
    // any other number, with an error line.
    DisplayNode* createNode(int32_t scriptType, DisplayObjectOwner* owner);
    BitmapDataRecord* createBitmapData(DisplayObjectOwner* owner);
    FilterRecord* createFilter(DisplayObjectOwner* owner);
    RenderBufferRecord* createRenderBuffer(DisplayObjectOwner* owner);

    DisplayNode* node(int32_t id) const;
    BitmapDataRecord* bitmapData(int32_t id) const;
    std::shared_ptr<FilterRecord> filter(int32_t id) const;
    RenderBufferRecord* renderBuffer(int32_t id) const;

    // Release at once. Ids that name nothing the list owns are ignored.
    void releaseNode(int32_t id);
    void releaseBitmapData(int32_t id);
    void releaseFilter(int32_t id);
    void releaseRenderBuffer(int32_t id);

    // A script object was garbage-collected: its link goes, and its native object is
    // released after the next command buffer read to its end (at once while not deferring).
    void scriptObjectFinalized(ObjectKind kind, int32_t id);
    // Releases after the next command buffer read to its end (at once while not deferring):
    // how the renderer lets go of the render buffers that pending commands still use.
    void deferRelease(ObjectKind kind, int32_t id);
    // Set once the renderer runs (`nrInit`); until then finalized objects go at once.
    void setDeferringReleases(bool on) { deferring_ = on; }
    // Bitmap data first, then nodes, filters and render buffers.
    void performDeferredReleases();
    size_t pendingReleases() const;

    // True the first time only: a script that builds too deep a tree hears of it once.
    bool firstDepthRefusal() { return !std::exchange(depthRefused_, true); }

    DisplayNode* root() const { return root_; }
    FrameCallbackList& frameCallbacks() { return frameCallbacks_; }
    void setCustomFont(const std::string& family, const std::string& path) { customFonts_[family] = path; }
    const std::map<std::string, std::string>& customFonts() const { return customFonts_; }
    TextMeasure textMeasure;

private:
    template <typename T>
    struct Table {
        HandleTable ids;
        std::unordered_map<uint32_t, std::shared_ptr<T>> owned;
        T* lookup(int32_t id) const { return id > 0 ? handleTableLookupAs<T>(ids, uint32_t(id)) : nullptr; }
    };
    template <typename T>
    static T* adopt(Table<T>& table, std::shared_ptr<T> object, DisplayObjectOwner* owner);
    template <typename T>
    static void release(Table<T>& table, int32_t id);

    Table<DisplayNode> nodes_;
    Table<BitmapDataRecord> bitmapData_;
    Table<FilterRecord> filters_;
    Table<RenderBufferRecord> renderBuffers_;
    std::vector<int32_t> pending_[4];
    DisplayNode* root_ = nullptr;
    bool deferring_ = false;
    bool depthRefused_ = false;
    FrameCallbackList frameCallbacks_;
    std::map<std::string, std::string> customFonts_;
};

} // namespace tolvan
