#include "runtime/video/VideoLayer.h"

#include "runtime/graphics/overlay/OverlayQuad.h"
#include "runtime/video/NativeVideo.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace tolvan {
namespace {

struct LayerState {
    std::vector<NativeVideo*> videos;
    std::vector<uint32_t> retired;
    OverlayQuad quad;
};

LayerState& state()
{
    static LayerState layer;
    return layer;
}

bool alive(NativeVideo* video)
{
    const std::vector<NativeVideo*>& videos = state().videos;
    return std::find(videos.begin(), videos.end(), video) != videos.end();
}

void deleteRetired(LayerState& layer)
{
    if (!layer.retired.empty()) {
        glDeleteTextures(GLsizei(layer.retired.size()), layer.retired.data());
        layer.retired.clear();
    }
}

} // namespace

void VideoLayer::release()
{
    deleteRetired(state());
    state().quad.release();
}

void VideoLayer::add(NativeVideo* video) { state().videos.push_back(video); }

void VideoLayer::remove(NativeVideo* video) { std::erase(state().videos, video); }

void VideoLayer::retireTexture(uint32_t texture)
{
    if (texture)
        state().retired.push_back(texture);
}

void VideoLayer::update()
{
    const std::vector<NativeVideo*> videos = state().videos;
    for (NativeVideo* video : videos) {
        if (alive(video))
            video->update();
    }
}

bool VideoLayer::draw(GLContextBase& screen)
{
    LayerState& layer = state();
    deleteRetired(layer);
    if (layer.videos.empty() || (!layer.quad.built() && !layer.quad.build("VideoLayer")))
        return false;
    bool drawn = false;
    for (NativeVideo* video : layer.videos)
        drawn = video->draw(screen, layer.quad) || drawn;
    return drawn;
}

} // namespace tolvan
