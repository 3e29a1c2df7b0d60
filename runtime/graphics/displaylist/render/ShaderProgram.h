#pragma once
// One linked GL program of the display-list renderer with the names of its active attributes
// and uniforms. Every program binds the renderer's vertex layout to the same attribute
// locations, so the vertex pointers set once per command run serve all of them. A program
// whose shaders did not compile or link stays invalid and is never drawn with.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvan {

class FilterRecord;

class ShaderProgram {
public:
    struct Uniform {
        std::string name; // without a trailing "[0]"
        int32_t size = 0;
        uint32_t type = 0;
        int32_t location = -1;
    };

    // Attribute locations of the vertex layout: 2 floats position, 2 texture, 1 alpha.
    static constexpr uint32_t kPositionLocation = 0;
    static constexpr uint32_t kTextureLocation = 1;
    static constexpr uint32_t kAlphaLocation = 2;

    // Compiles and links now (the context must be current); failures are logged.
    ShaderProgram(const std::string& vertexSource, const std::string& fragmentSource);
    // Invalid from the start, making no GL objects: how a refused source is remembered.
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ~ShaderProgram();

    bool valid() const { return program_ != 0; }
    uint32_t name() const { return program_; }
    const std::vector<std::string>& attributes() const { return attributes_; }
    const std::vector<Uniform>& uniforms() const { return uniforms_; }

    // For the current program: the projection of a viewport of (width, height), the texture
    // size as given, sampler unit 0, and every other uniform from `filter` by name (left
    // alone without a filter).
    void setUniforms(const FilterRecord* filter, float viewportWidth, float viewportHeight, float textureWidth,
                     float textureHeight) const;

private:
    uint32_t vertex_ = 0;
    uint32_t fragment_ = 0;
    uint32_t program_ = 0;
    std::vector<std::string> attributes_;
    std::vector<Uniform> uniforms_;
};

} // namespace tolvan
