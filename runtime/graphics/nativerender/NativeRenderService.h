#pragma once
// What the nr* functions of tolvan_native reach: the display list (from the service's start,
// so that scripts can make nodes before nrInit), and from nrInit on the GL renderer with its
// traversal. One service lives per runtime context: made before its scripts run and gone
// at its stop, so a later context never meets an earlier one's nodes or GL objects. It
// installs itself as the NativeRendererApi. Main (GL) thread only.

#include "runtime/core/NativeRendererApi.h"
#include "runtime/graphics/displaylist/DisplayMatrix.h"
#include "runtime/graphics/displaylist/render/OpenGLRenderer.h"

#include <memory>

namespace tolvan {

class DisplayList;
class DisplayListTraversal;
class DisplayNode;
class GLContext;
class NodeRasterizer;

class NativeRenderService : public NativeRendererApi {
public:
    // Images are read from the live runtime context's image registry unless `images` is given.
    explicit NativeRenderService(GLContext& screen, ImagePixelsLoader images = {});
    NativeRenderService(const NativeRenderService&) = delete;
    NativeRenderService& operator=(const NativeRenderService&) = delete;
    // Pending releases first, then the display list, then the renderer; the screen context is
    // made current for the GL objects they free.
    ~NativeRenderService() override;

    static NativeRenderService* current();
    DisplayList& displayList() { return *list_; }
    OpenGLRenderer* renderer() const { return renderer_.get(); }
    NodeRasterizer& rasterizer() const { return *rasterizer_; }

    void nrInit() override;
    void nrResize(float width, float height) override;
    void nrUpdate(const uint8_t* buffer, size_t byteLength) override;
    void nrUpdateCallbackList(float time) override;
    void nrRender() override;
    void nrRenderDisplayObject(int64_t id, float scale, bool useOffset, float offsetX, float offsetY, float, float) override;
    void nrRenderDisplayObject2(int64_t id, float x, float y, bool) override;
    std::string nrLocalToGlobal(int64_t id, float x, float y) override;
    std::string nrGlobalToLocal(int64_t id, float x, float y) override;
    void nrGetPixels(int64_t x, int64_t y, int64_t width, int64_t height, uint8_t* target, size_t byteLength) override;
    void nrActiveBuffer(int64_t id, int64_t width, int64_t height) override;
    double nrAddCustomImageData(const uint8_t* data, size_t byteLength, int64_t width, int64_t height, int64_t mipmaps,
                                int64_t format) override;
    void nrSetCustomFont(const std::string& name, const std::string& path) override;
    double nrGetTextFieldWidth(int64_t id) override;
    double nrGetTextFieldHeight(int64_t id) override;
    double nrGetTextWidth(int64_t id) override;
    double nrGetTextHeight(int64_t id) override;

private:
    DisplayNode* nodeOf(int64_t id) const;
    // The point through the node's matrix as "X,Y" (six decimals each); "0,0" for no node.
    std::string mapPoint(int64_t id, float x, float y, const DisplayMatrix& (DisplayNode::*matrix)());
    // One frame of `node` under `matrix` into the current target.
    void render(DisplayNode& node, const DisplayMatrix& matrix);

    GLContext& screen_;
    ImagePixelsLoader images_;
    std::unique_ptr<DisplayList> list_;
    std::unique_ptr<NodeRasterizer> rasterizer_;
    std::unique_ptr<OpenGLRenderer> renderer_;
    std::unique_ptr<DisplayListTraversal> traversal_;
    bool resizePending_ = false;
    float pendingWidth_ = 0;
    float pendingHeight_ = 0;
};

} // namespace tolvan
