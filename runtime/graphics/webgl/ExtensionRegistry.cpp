#include "runtime/graphics/webgl/ExtensionRegistry.h"

#include <epoxy/gl.h>

#include <cstring>

namespace tolvan {
namespace {

struct ExtensionRow {
    const char* webglName;
    const char* glName;
    int32_t id;
};

constexpr ExtensionRow kExtensions[] = {
    {"WEBGL_compressed_texture_pvrtc", "GL_IMG_texture_compression_pvrtc", ExtensionRegistry::CompressedTexturePVRTC},
    {"WEBGL_compressed_texture_etc1", "GL_OES_compressed_ETC1_RGB8_texture", ExtensionRegistry::CompressedTextureETC1},
    {"OES_texture_float", "GL_OES_texture_float", ExtensionRegistry::TextureFloat},
    {"OES_standard_derivatives", "GL_OES_standard_derivatives", ExtensionRegistry::StandardDerivatives},
};

std::string currentGLExtensions()
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return text ? text : "";
}

} // namespace

ExtensionRegistry::ExtensionRegistry() : ExtensionRegistry(currentGLExtensions()) {}

ExtensionRegistry::ExtensionRegistry(const std::string& glExtensions) : glExtensions_(glExtensions)
{
    size_t start = 0;
    while (start <= glExtensions_.size()) {
        size_t end = glExtensions_.find(' ', start);
        if (end == std::string::npos)
            end = glExtensions_.size();
        if (end > start)
            glNames_.insert(glExtensions_.substr(start, end - start));
        start = end + 1;
    }
    for (const ExtensionRow& row : kExtensions) {
        if (glNames_.count(row.glName)) {
            supportedSet_.insert(row.webglName);
            supportedList_.push_back(row.webglName);
        }
    }
}

int32_t ExtensionRegistry::idOf(const std::string& name) const
{
    std::string bare = name;
    for (const char* prefix : {"MOZ_", "OP_", "WEBKIT_"}) {
        if (bare.rfind(prefix, 0) == 0) {
            bare.erase(0, strlen(prefix));
            break;
        }
    }
    if (!supportedSet_.count(bare))
        return None;
    for (const ExtensionRow& row : kExtensions) {
        if (bare == row.webglName)
            return row.id;
    }
    return None;
}

const char* ExtensionRegistry::nameOf(int32_t id)
{
    for (const ExtensionRow& row : kExtensions) {
        if (row.id == id)
            return row.webglName;
    }
    return nullptr;
}

} // namespace tolvan
