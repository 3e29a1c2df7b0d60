#include "runtime/graphics/displaylist/NodeCommandReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapQuadsNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/MeshNode.h"
#include "runtime/graphics/displaylist/NodeCommands.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"

namespace tolvan {

namespace {

template <typename T>
T* ofKind(DisplayNode* node, NodeKind kind)
{
    return node && node->kind == kind ? static_cast<T*>(node) : nullptr;
}

ContainerNode* asContainer(DisplayNode* node) { return node && node->isContainer() ? static_cast<ContainerNode*>(node) : nullptr; }

// Graphics commands sent to a sprite draw into the sprite's own graphics node.
GraphicsNode* asGraphics(DisplayNode* node)
{
    if (auto* sprite = ofKind<SpriteNode>(node, NodeKind::Sprite))
        return sprite->graphics.get();
    return ofKind<GraphicsNode>(node, NodeKind::Graphics);
}

TextureRegion* regionOf(DisplayNode* node)
{
    if (!node)
        return nullptr;
    switch (node->kind) {
    case NodeKind::Bitmap: return &static_cast<BitmapNode*>(node)->region;
    case NodeKind::Particle: return &static_cast<ParticleNode*>(node)->region;
    case NodeKind::Mesh: return &static_cast<MeshNode*>(node)->region;
    default: return nullptr;
    }
}

} // namespace

NodeCommandReader::Result NodeCommandReader::apply(DisplayList& list, const void* bytes, size_t byteLength)
{
    size_t words = bytes ? byteLength / 4 : 0;
    if (words >= 2) {
        uint32_t inUse;
        std::memcpy(&inUse, static_cast<const uint8_t*>(bytes) + 4, 4);
        words = std::min<size_t>(words, inUse);
    }
    NodeCommandReader reader(list, static_cast<const uint8_t*>(bytes), words);
    const Result result = reader.run();
    list.performDeferredReleases();
    return result;
}

NodeCommandReader::NodeCommandReader(DisplayList& list, const uint8_t* bytes, size_t words)
    : list_(list)
    , bytes_(bytes)
    , limit_(words)
{
}

NodeCommandReader::Result NodeCommandReader::run()
{
    Result result;
    while (pos_ < limit_) {
        ++result.commands;
        if (!readCommand())
            return result;
    }
    result.readToEnd = true;
    return result;
}

bool NodeCommandReader::fail(int32_t id)
{
    runtimeLog(LogLevel::Error, "display-list command %d at word %zu runs past the %zu words in use", id, pos_, limit_);
    return false;
}

int32_t NodeCommandReader::intAt(size_t word) const
{
    int32_t value;
    std::memcpy(&value, bytes_ + (pos_ + word) * 4, 4);
    return value;
}

float NodeCommandReader::floatAt(size_t word) const
{
    float value;
    std::memcpy(&value, bytes_ + (pos_ + word) * 4, 4);
    return value;
}

const float* NodeCommandReader::floatsAt(size_t word, std::vector<float>& scratch, int32_t count) const
{
    // Copied out: the buffer need not be aligned for floats.
    scratch.resize(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        std::memcpy(scratch.data(), bytes_ + (pos_ + word) * 4, scratch.size() * 4);
    return scratch.data();
}

bool NodeCommandReader::stringAt(size_t word, std::string& out, size_t& words) const
{
    const size_t start = (pos_ + word) * 4;
    const size_t end = limit_ * 4;
    if (start >= end)
        return false;
    const void* zero = std::memchr(bytes_ + start, 0, end - start);
    if (!zero)
        return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (bytes_ + start));
    out.assign(reinterpret_cast<const char*>(bytes_ + start), length);
    words = length / 4 + 1;
    return true;
}

bool NodeCommandReader::arrayAt(size_t word, int32_t& count) const
{
    if (!have(word + 1))
        return false;
    count = intAt(word);
    return count >= 0 && have(word + 1 + static_cast<size_t>(count));
}

DisplayNode* NodeCommandReader::nodeOf(size_t word) const { return list_.node(intAt(word)); }

bool NodeCommandReader::readCommand()
{
    const int32_t id = intAt(0);
    // Fixed lengths come from the list the scripts' writer is generated from.
    size_t length = static_cast<size_t>(nodecmd::fixedLength(id));
    if (length && !have(length))
        return fail(id);
    DisplayNode* node = length ? nodeOf(1) : nullptr;
    auto flag = [&](size_t word) { return intAt(word) == 1; };
    auto f = [&](size_t word) { return floatAt(word); };
    int32_t n = 0;
    switch (id) {
    case 2:
        if (auto* parent = asContainer(node))
            if (DisplayNode* child = nodeOf(2))
                parent->removeChild(*child);
        break;
    case 3:
        if (auto* parent = asContainer(node)) {
            if (DisplayNode* child = nodeOf(2)) {
                const ContainerNode::AddResult added = parent->addChildAt(*child, intAt(3));
                if (added == ContainerNode::AddResult::Cycle)
                    runtimeLog(LogLevel::Warning, "addChildAt: node %d cannot hold its ancestor %d", int(parent->id), int(child->id));
                else if (added == ContainerNode::AddResult::TooDeep && list_.firstDepthRefusal())
                    runtimeLog(LogLevel::Warning, "addChildAt: node %d would lie deeper than %d levels; such insertions are refused",
                               int(child->id), ContainerNode::kMaxDepth);
            }
        }
        break;
    case 4:
        if (auto* parent = asContainer(node))
            parent->swapChild(intAt(2), intAt(3));
        break;
    case 5:
        if (auto* container = asContainer(node))
            container->setChildrenSortMode(intAt(2));
        break;
    case 101: if (node) node->setX(f(2)); break;
    case 102: if (node) node->setY(f(2)); break;
    case 103: if (node) node->setRotation(f(2)); break;
    case 104: if (node) node->setScaleX(f(2)); break;
    case 105: if (node) node->setScaleY(f(2)); break;
    case 106: if (node) node->setSkewX(f(2)); break;
    case 107: if (node) node->setSkewY(f(2)); break;
    case 108: if (node) node->setPlain(node->alpha, f(2)); break;
    case 114: if (node) node->setWidth(f(2)); break;
    case 115: if (node) node->setHeight(f(2)); break;
    case 116: if (node) node->setPlain(node->anchorOffsetX, f(2)); break;
    case 117: if (node) node->setPlain(node->anchorOffsetY, f(2)); break;
    case 118: if (node) node->setPlain(node->visible, flag(2)); break;
    case 124:
        if (auto* bitmap = ofKind<BitmapNode>(node, NodeKind::Bitmap))
            bitmap->setScale9Grid(f(2), f(3), f(4), f(5));
        break;
    case 125: if (node) node->setMatrix(f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case 126: if (node) node->setPlain(node->blendMode, intAt(2)); break;
    case 127:
    case 128:
        if (node) {
            (id == 127 ? node->maskRect : node->scrollRect) = {f(2), f(3), f(4), f(5)};
            node->markDirty(true);
        }
        break;
    case 131:
        if (node) {
            if (intAt(2) == -1)
                node->setMask(nullptr);
            else if (DisplayNode* mask = nodeOf(2); mask && !node->setMask(mask))
                runtimeLog(LogLevel::Warning, "setMask: node %d cannot be masked by itself or its ancestor %d", int(node->id), int(mask->id));
        }
        break;
    case 134: {
        if (!arrayAt(2, n))
            return fail(id);
        length = 3 + static_cast<size_t>(n);
        if (DisplayNode* target = nodeOf(1)) {
            target->filters.clear();
            for (int32_t i = 0; i < n; ++i)
                if (auto filter = list_.filter(intAt(3 + static_cast<size_t>(i))))
                    target->filters.push_back(std::move(filter));
            target->markDirty(true);
        }
        break;
    }
    case 135: if (node) node->setCacheAsBitmap(flag(2)); break;
    case 136:
        if (auto filter = list_.filter(intAt(1)))
            filter->setPadding(f(2), f(3), f(4), f(5));
        break;
    case 137:
        if (auto* text = ofKind<TextFieldNode>(node, NodeKind::Text))
            text->setIsTyping(flag(2));
        break;
    case 140: list_.releaseNode(intAt(1)); break;
    case 142: list_.releaseFilter(intAt(1)); break;
    case 144:
    case 145:
    case 146: {
        if (!arrayAt(2, n))
            return fail(id);
        length = 3 + static_cast<size_t>(n);
        if (auto* mesh = ofKind<MeshNode>(nodeOf(1), NodeKind::Mesh))
            mesh->setData(static_cast<MeshNode::Array>(id), floatsAt(3, scratch_, n), n);
        break;
    }
    case 148:
        if (auto* graphics = asGraphics(node))
            graphics->disposeGraphicData();
        break;
    case 149:
        if (auto* text = ofKind<TextFieldNode>(node, NodeKind::Text))
            text->disposeTextData();
        break;
    case 150:
        if (auto* bitmap = ofKind<BitmapNode>(node, NodeKind::Bitmap))
            bitmap->fillMode = intAt(2);
        break;
    case 151: {
        if (!have(3))
            return fail(id);
        const int32_t index = intAt(2);
        auto* text = ofKind<TextFieldNode>(nodeOf(1), NodeKind::Text);
        if (index == TextFieldNode::FontFamily || index == TextFieldNode::Text) {
            std::string value;
            size_t words = 0;
            if (!stringAt(3, value, words))
                return fail(id);
            length = 3 + words;
            if (text && index == TextFieldNode::FontFamily)
                text->setFontFamily(value);
            else if (text)
                text->setText(value);
        } else if (index == TextFieldNode::TextFlow) {
            if (!have(4) || intAt(3) < 0)
                return fail(id);
            const int32_t count = intAt(3);
            size_t at = 4;
            std::vector<TextElementSource> elements;
            for (int32_t i = 0; i < count; ++i) {
                TextElementSource element;
                if (!have(at + 1))
                    return fail(id);
                element.hasStyle = intAt(at) == 1;
                ++at;
                size_t words = 0;
                if (element.hasStyle) {
                    if (!have(at + 7))
                        return fail(id);
                    element.textColour = intAt(at);
                    element.strokeColour = intAt(at + 1);
                    element.size = floatAt(at + 2);
                    element.stroke = floatAt(at + 3);
                    element.bold = intAt(at + 4);
                    element.italic = intAt(at + 5);
                    element.underline = intAt(at + 6);
                    at += 7;
                    if (!stringAt(at, element.family, words))
                        return fail(id);
                    at += words;
                }
                if (!stringAt(at, element.text, words))
                    return fail(id);
                at += words;
                // Keeps a script's huge count from growing the list before the buffer ends.
                if (text)
                    elements.push_back(std::move(element));
            }
            length = at;
            if (text)
                text->setTextFlow(elements);
        } else {
            if (!have(4))
                return fail(id);
            length = 4;
            if (text)
                text->setWordProperty(index, static_cast<uint32_t>(intAt(3)));
        }
        break;
    }
    case 152:
        if (auto* graphics = asGraphics(node))
            graphics->beginFill(intAt(2), f(3));
        break;
    case 153: {
        if (!have(4))
            return fail(id);
        n = intAt(3);
        if (n < 0 || !have(10 + 2 * static_cast<size_t>(n)))
            return fail(id);
        length = 10 + 2 * static_cast<size_t>(n);
        if (auto* graphics = asGraphics(nodeOf(1))) {
            const float matrix[6] = {f(4), f(5), f(6), f(7), f(8), f(9)};
            std::vector<PathGradientStop> stops(static_cast<size_t>(n));
            for (size_t i = 0; i < stops.size(); ++i)
                stops[i] = {f(10 + 2 * i), static_cast<uint32_t>(intAt(11 + 2 * i))};
            graphics->beginGradientFill(intAt(2), matrix, stops);
        }
        break;
    }
    case 154: if (auto* graphics = asGraphics(node)) graphics->endFill(); break;
    case 155: if (auto* graphics = asGraphics(node)) graphics->lineStyle(intAt(2), intAt(3), f(4)); break;
    case 156: if (auto* graphics = asGraphics(node)) graphics->drawRect(f(2), f(3), f(4), f(5)); break;
    case 157: if (auto* graphics = asGraphics(node)) graphics->drawRoundRect(f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case 158: if (auto* graphics = asGraphics(node)) graphics->drawCircle(f(2), f(3), f(4)); break;
    case 159: if (auto* graphics = asGraphics(node)) graphics->drawEllipse(f(2), f(3), f(4), f(5)); break;
    case 160: if (auto* graphics = asGraphics(node)) graphics->moveTo(f(2), f(3)); break;
    case 161: if (auto* graphics = asGraphics(node)) graphics->lineTo(f(2), f(3)); break;
    case 162: if (auto* graphics = asGraphics(node)) graphics->curveTo(f(2), f(3), f(4), f(5)); break;
    case 163: if (auto* graphics = asGraphics(node)) graphics->cubicCurveTo(f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case 164: if (auto* graphics = asGraphics(node)) graphics->drawArc(f(2), f(3), f(4), f(5), f(6), flag(7)); break;
    case 165: if (auto* graphics = asGraphics(node)) graphics->clearGraphics(); break;
    case 166: {
        if (!have(3))
            return fail(id);
        const int32_t kind = intAt(2);
        length = kind < 0 ? 3 : 4;
        if (!have(length))
            return fail(id);
        if (auto* data = list_.bitmapData(intAt(1)))
            data->setSource(kind, kind < 0 ? -1 : intAt(3));
        break;
    }
    case 167:
        if (TextureRegion* region = regionOf(node)) {
            *region = {f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), intAt(12)};
            node->markDirty(true);
            if (node->kind == NodeKind::Bitmap)
                static_cast<BitmapNode*>(node)->quadsDirty = true;
            else if (node->kind == NodeKind::Mesh)
                static_cast<MeshNode*>(node)->meshDirty = true;
        }
        break;
    case 168:
    case 169:
    case 170: {
        const int32_t dataId = intAt(2);
        BitmapDataRecord* data = list_.bitmapData(dataId);
        if (dataId != 0 && !data)
            break;
        if (id == 168) {
            if (auto* bitmap = ofKind<BitmapNode>(node, NodeKind::Bitmap))
                bitmap->setTexture(data);
        } else if (id == 169) {
            if (auto* mesh = ofKind<MeshNode>(node, NodeKind::Mesh))
                mesh->setTexture(data);
        } else if (auto* particle = ofKind<ParticleNode>(node, NodeKind::Particle)) {
            particle->setTexture(data);
        }
        break;
    }
    case 171: {
        if (!have(4))
            return fail(id);
        n = intAt(3);
        if (n < 0 || n > int32_t((limit_ - pos_) / 10) || !have(4 + 10 * static_cast<size_t>(n)))
            return fail(id);
        length = 4 + 10 * static_cast<size_t>(n);
        const int32_t dataId = intAt(2);
        BitmapDataRecord* data = list_.bitmapData(dataId);
        if (auto* quads = ofKind<BitmapQuadsNode>(nodeOf(1), NodeKind::BitmapQuads); quads && (dataId == 0 || data))
            quads->setQuads(data, floatsAt(4, scratch_, 10 * n), n);
        break;
    }
    case 172: list_.releaseBitmapData(intAt(1)); break;
    case 173: {
        if (!have(3) || !arrayAt(3, n))
            return fail(id);
        length = 4 + static_cast<size_t>(n);
        if (auto filter = list_.filter(intAt(1)))
            filter->setUniform(intAt(2), floatsAt(4, scratch_, n), n);
        break;
    }
    case 174: {
        if (!have(3))
            return fail(id);
        std::string sources[3];
        size_t at = 3;
        for (std::string& source : sources) {
            size_t words = 0;
            if (!stringAt(at, source, words))
                return fail(id);
            at += words;
        }
        length = at;
        if (auto filter = list_.filter(intAt(1))) {
            filter->type = intAt(2);
            filter->vertexSource = sources[0];
            filter->fragmentSource = sources[1];
            filter->setUniformNames(sources[2]);
        }
        break;
    }
    case 175: {
        if (!arrayAt(2, n))
            return fail(id);
        length = 3 + static_cast<size_t>(n);
        if (auto filter = list_.filter(intAt(1)))
            filter->setUniformData(floatsAt(3, scratch_, n), n);
        break;
    }
    case 901:
    case 904: {
        if (!arrayAt(2, n))
            return fail(id);
        length = 3 + static_cast<size_t>(n);
        auto* particle = ofKind<ParticleNode>(nodeOf(1), NodeKind::Particle);
        if (!particle) {
            std::printf("error: cmdbuffer mdIndex = %d error \n", n > 0 ? intAt(3) : 0);
            break;
        }
        particle->setConfig(floatsAt(3, scratch_, n), n);
        if (id == 904)
            particle->startEmitter();
        break;
    }
    case 903:
        if (auto* particle = ofKind<ParticleNode>(node, NodeKind::Particle))
            particle->stopEmitter(flag(2));
        break;
    default:
        std::printf("undefined cmd id: %d \n", id);
        std::fflush(stdout);
        return false;
    }
    pos_ += length;
    return true;
}

} // namespace tolvan
