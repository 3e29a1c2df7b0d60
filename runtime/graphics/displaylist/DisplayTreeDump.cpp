#include "runtime/graphics/displaylist/DisplayTreeDump.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapQuadsNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/MeshNode.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/SpriteNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"

namespace tolvan {

namespace {

class Writer {
public:
    std::string out;

    void open(char bracket) { out += bracket; ++depth_; first_ = true; }
    void close(char bracket)
    {
        --depth_;
        if (!first_)
            newline();
        out += bracket;
        first_ = false;
    }
    void key(const char* name)
    {
        item();
        out += '"';
        out += name;
        out += "\": ";
    }
    void item()
    {
        if (!first_)
            out += ',';
        newline();
        first_ = true;
    }
    void number(double value)
    {
        if (!std::isfinite(value)) {
            out += "null";
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", value);
            out += text;
        }
        first_ = false;
    }
    void string(const std::string& value)
    {
        out += '"';
        for (unsigned char c : value) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
        out += '"';
        first_ = false;
    }
    void field(const char* name, double value) { key(name); number(value); }
    void field(const char* name, const std::string& value) { key(name); string(value); }
    // A flat list on one line.
    template <typename Range>
    void numbers(const char* name, const Range& values)
    {
        key(name);
        out += '[';
        bool first = true;
        for (auto value : values) {
            if (!first)
                out += ", ";
            first = false;
            number(double(value));
        }
        out += ']';
        first_ = false;
    }

private:
    void newline()
    {
        out += '\n';
        out.append(size_t(depth_) * 2, ' ');
    }
    int depth_ = 0;
    bool first_ = true;
};

std::string hex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

void writeRect(Writer& w, const char* name, const DisplayRect& r) { w.numbers(name, std::vector<float>{r.x, r.y, r.width, r.height}); }

void writePaths(Writer& w, const GraphicsNode& graphics)
{
    writeRect(w, "graphicsBounds", graphics.bounds);
    w.key("paths");
    w.open('[');
    for (const auto& path : graphics.paths) {
        w.item();
        w.open('{');
        w.field("type", path->type);
        w.field("rgba", hex(path->rgba));
        if (path->type == GraphicsPath::Stroke)
            w.field("thickness", path->thickness);
        if (path->type == GraphicsPath::GradientFill) {
            w.field("gradientType", path->gradientType);
            w.numbers("gradientMatrix", path->gradientMatrix);
            w.key("stops");
            w.open('[');
            for (const PathGradientStop& stop : path->stops) {
                w.item();
                w.out += "[";
                w.number(stop.ratio);
                w.out += ", ";
                w.string(hex(stop.rgba));
                w.out += "]";
            }
            w.close(']');
        }
        w.numbers("commands", path->commands);
        w.close('}');
    }
    w.close(']');
}

void writeNode(Writer& w, DisplayNode& node)
{
    w.open('{');
    w.field("id", node.id);
    w.field("kind", nodeKindName(node.kind));
    const DisplayMatrix& m = node.getLocalMatrix();
    w.numbers("matrix", std::vector<float>{m.a, m.b, m.c, m.d, m.tx, m.ty});
    w.field("rotation", node.rotation);
    w.numbers("scale", std::vector<float>{node.scaleX, node.scaleY});
    w.numbers("skew", std::vector<float>{node.skewXDegrees, node.skewYDegrees});
    w.numbers("anchor", std::vector<float>{node.anchorOffsetX, node.anchorOffsetY});
    w.field("alpha", node.alpha);
    w.field("visible", node.visible ? 1 : 0);
    w.field("blendMode", node.blendMode);
    w.field("depth", node.depth);
    w.numbers("size", std::vector<float>{node.getWidth(), node.getHeight()});
    writeRect(w, "bounds", node.getBounds(false));
    if (node.maskRect.width || node.maskRect.height)
        writeRect(w, "maskRect", node.maskRect);
    if (node.hasScrollRect())
        writeRect(w, "scrollRect", node.scrollRect);
    if (node.mask)
        w.field("mask", node.mask->id);
    if (!node.filters.empty()) {
        std::vector<double> ids;
        for (const auto& filter : node.filters)
            ids.push_back(filter->id);
        w.numbers("filters", ids);
    }
    if (node.cacheAsBitmap)
        w.field("cacheAsBitmap", 1);
    switch (node.kind) {
    case NodeKind::Graphics: writePaths(w, static_cast<GraphicsNode&>(node)); break;
    case NodeKind::Sprite: writePaths(w, *static_cast<SpriteNode&>(node).graphics); break;
    case NodeKind::Text: {
        auto& text = static_cast<TextFieldNode&>(node);
        text.getLinesArr();
        w.field("fontFamily", text.fontFamily);
        w.field("text", text.text);
        w.key("lines");
        w.open('[');
        for (const auto& line : text.lines) {
            w.item();
            w.open('{');
            w.numbers("size", std::vector<float>{line.width, line.height});
            w.field("chars", line.charCount);
            w.key("pieces");
            w.open('[');
            for (const auto& piece : line.pieces) {
                w.item();
                w.string(piece.text);
            }
            w.close(']');
            w.close('}');
        }
        w.close(']');
        break;
    }
    case NodeKind::Bitmap: {
        auto& bitmap = static_cast<BitmapNode&>(node);
        w.field("bitmapData", bitmap.bitmapData.get() ? bitmap.bitmapData.get()->id : 0);
        const TextureRegion& r = bitmap.region;
        w.numbers("region", std::vector<float>{r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX, r.offsetY,
                                               r.textureWidth, r.textureHeight, r.sourceWidth, r.sourceHeight, float(r.rotated)});
        if (bitmap.gridEnabled)
            writeRect(w, "scale9Grid", bitmap.grid);
        w.field("fillMode", bitmap.fillMode);
        break;
    }
    case NodeKind::BitmapQuads: {
        auto& quads = static_cast<BitmapQuadsNode&>(node);
        w.key("quads");
        w.open('[');
        for (const QuadRecord& quad : quads.quads) {
            w.item();
            std::vector<float> values{float(quad.bitmapDataId)};
            values.insert(values.end(), quad.quad.values, quad.quad.values + 10);
            w.out += '[';
            for (size_t i = 0; i < values.size(); ++i) {
                if (i)
                    w.out += ", ";
                w.number(values[i]);
            }
            w.out += ']';
        }
        w.close(']');
        break;
    }
    case NodeKind::Mesh: {
        auto& mesh = static_cast<MeshNode&>(node);
        w.field("bitmapData", mesh.bitmapData.get() ? mesh.bitmapData.get()->id : 0);
        w.numbers("positions", mesh.positions);
        w.numbers("uvs", mesh.uvs);
        w.numbers("indices", mesh.indices);
        break;
    }
    case NodeKind::Particle: {
        auto& particle = static_cast<ParticleNode&>(node);
        w.field("running", particle.running ? 1 : 0);
        w.field("maxParticles", particle.maxParticles);
        w.field("emissionInterval", particle.emissionInterval);
        w.field("liveCount", particle.liveCount);
        break;
    }
    default: break;
    }
    if (node.isContainer()) {
        w.key("children");
        w.open('[');
        for (DisplayNode* child : static_cast<ContainerNode&>(node).children) {
            w.item();
            writeNode(w, *child);
        }
        w.close(']');
    }
    w.close('}');
}

} // namespace

std::string dumpDisplayTree(DisplayNode& root)
{
    Writer w;
    writeNode(w, root);
    w.out += '\n';
    return w.out;
}

} // namespace tolvan
