/*
 * Builds small node trees and draws them as whole frames, keeping the command ids and the log for
 * a test to examine. The container and bitmap helpers append nodes to a parent, and draw walks the
 * finished tree into the renderer. Each draw replaces the command ids of the one before, so wrote
 * answers for the latest frame.
 */
#include "runtime/graphics/displaylist/render/tests/support/SceneFixture.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/render/DisplayListTraversal.h"

#include <algorithm>

namespace tolvan::test {

SceneFixture::SceneFixture(int size, const ImageTable& images, int32_t bitmapData)
    : RendererFixture(size, images, bitmapData)
{
}

void SceneFixture::SetUp()
{
    // The log is opened before the renderer exists, so that messages from its creation are
    // captured too; TearDown closes it last.
    makeDirectories(home_.file("log"));
    setupLogFile(home_.path() + "/", false, "true");
    RendererFixture::SetUp();
}

void SceneFixture::TearDown()
{
    RendererFixture::TearDown();
    disableLogFile();
}

std::string SceneFixture::logText() const { return std::string(readFileBytes(home_.file("log/log.txt")).view()); }

ContainerNode& SceneFixture::container(ContainerNode* parent, float x, float y)
{
    auto& node = static_cast<ContainerNode&>(*list->createNode(0, nullptr));
    node.setX(x);
    node.setY(y);
    if (parent)
        parent->addChildAt(node, int(parent->children.size()));
    return node;
}

BitmapNode& SceneFixture::bitmap(ContainerNode& parent, int32_t data, float x, float y, float size)
{
    auto& node = static_cast<BitmapNode&>(*list->createNode(1, nullptr));
    node.setTexture(list->bitmapData(data));
    // The bitmap data number doubles as the image id here; at throws when the table has no such
    // image.
    const float s = float(images_.at(data).first);
    node.region = {0, 0, s, s, 0, 0, s, s, s, s, 0};
    node.explicitWidth = node.explicitHeight = size;
    node.setX(x);
    node.setY(y);
    parent.addChildAt(node, int(parent.children.size()));
    return node;
}

std::shared_ptr<FilterRecord> SceneFixture::filter(int32_t type,
                                   std::initializer_list<std::pair<std::string, std::vector<float>>> uniforms)
{
    FilterRecord& record = *list->createFilter(nullptr);
    record.type = type;
    std::string names;
    std::vector<float> block;
    // Names are joined with spaces, and each uniform's values follow their count: {a: 1, 2} and
    // {b: 3} give "a b " and 2, 1, 2, 1, 3.
    for (const auto& [name, values] : uniforms) {
        names += name + " ";
        block.push_back(float(values.size()));
        block.insert(block.end(), values.begin(), values.end());
    }
    record.setUniformNames(names);
    record.setUniformData(block.data(), int32_t(block.size()));
    return list->filter(int32_t(record.id));
}

void SceneFixture::draw(DisplayNode& root)
{
    renderer->beginFrame();
    renderer->clear();
    DisplayListTraversal walk(*renderer, *list);
    walk.setRasterizer(rasterizer);
    walk.renderDisplayList(root, {});
    commands.clear();
    // Reads the ids before endFrame executes the buffer, starting after the count in word 0 and
    // skipping each command's operands.
    for (int32_t pos = 1; pos < renderer->wordsInUse();) {
        const int32_t id = renderer->words()[pos].i;
        commands.push_back(id);
        pos += renderCommandWords(id);
    }
    renderer->endFrame();
    list->performDeferredReleases();
}

bool SceneFixture::wrote(RenderCommand command) const
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

} // namespace tolvan::test
