#pragma once
// A renderer fixture that builds small node trees of single-colour images, draws them as one
// frame through the display-list walk, and reads back what the runtime logged meanwhile.

#include "runtime/graphics/displaylist/render/tests/support/RendererFixture.h"
#include "tools/testing/TempHome.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvan {
class BitmapNode;
class ContainerNode;
class DisplayNode;
class FilterRecord;
class NodeRasterizer;
} // namespace tolvan

namespace tolvan::test {

class SceneFixture : public RendererFixture {
protected:
    SceneFixture(int size, const ImageTable& images, int32_t bitmapData);
    void SetUp() override;
    void TearDown() override;

    ContainerNode& container(ContainerNode* parent, float x, float y);
    // The whole image `data` stretched over (x, y, size, size).
    BitmapNode& bitmap(ContainerNode& parent, int32_t data, float x, float y, float size);
    // A filter of `type` with its uniforms by name, as scripts lay them out.
    std::shared_ptr<FilterRecord> filter(int32_t type, std::initializer_list<std::pair<std::string, std::vector<float>>> uniforms);
    // One frame of the tree, its command ids kept in `commands`; deferred releases done.
    void draw(DisplayNode& root);
    bool wrote(RenderCommand command) const;
    std::string logText() const;

    std::vector<int32_t> commands;
    // What rasterises text and graphics nodes; without one they draw nothing.
    NodeRasterizer* rasterizer = nullptr;

private:
    TempHome home_;
};

} // namespace tolvan::test
