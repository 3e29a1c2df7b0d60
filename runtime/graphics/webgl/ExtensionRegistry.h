#pragma once
// The WebGL extensions one context offers: the GL extension list, read once, and the WebGL
// names it supports, in the fixed order of the extension table.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tolvan {

class ExtensionRegistry {
public:
    // Ids of the extension table; 29 means no such extension.
    enum Id : int32_t {
        StandardDerivatives = 10,
        TextureFloat = 12,
        CompressedTextureETC1 = 20,
        CompressedTexturePVRTC = 21,
        None = 29,
    };

    // Reads the extension list of the current GL context.
    ExtensionRegistry();
    // From a given extension list (tests).
    explicit ExtensionRegistry(const std::string& glExtensions);

    bool hasGLExtension(const std::string& name) const { return glNames_.count(name) != 0; }
    const std::vector<std::string>& supported() const { return supportedList_; }
    // The id of a WebGL name with at most one vendor prefix dropped; None when unsupported.
    int32_t idOf(const std::string& name) const;
    // The WebGL name of an id; null for None.
    static const char* nameOf(int32_t id);

private:
    std::string glExtensions_;
    std::unordered_set<std::string> glNames_;
    std::unordered_set<std::string> supportedSet_;
    std::vector<std::string> supportedList_;
};

} // namespace tolvan
