#pragma once
// A colour-transform, blur, glow or custom shader filter: its padding, shader sources and the
// uniform block that scripts fill. Uniform offsets and sizes come from script data, so they
// are checked against the block before anything reads through them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tolvan {

class DisplayObjectOwner;

class FilterRecord {
public:
    enum Type { ColourTransform = 1, Blur = 2, Glow = 3, Custom = 4 };
    struct Uniform {
        int32_t offset = 0;
        int32_t size = 0; // 0 when the block does not hold a valid entry for it
    };

    FilterRecord() = default;
    FilterRecord(const FilterRecord&) = delete;
    FilterRecord& operator=(const FilterRecord&) = delete;
    ~FilterRecord();

    void setPadding(float top, float bottom, float left, float right);
    // Each name ends with one blank; an empty text changes nothing.
    void setUniformNames(const std::string& names);
    // False (and nothing changes) when the length differs from the first block's.
    bool setUniformData(const float* values, int32_t count);
    // Overwrites one uniform when the index names one and the count is its size.
    bool setUniform(int32_t index, const float* values, int32_t count);
    // The values of a uniform when it holds at least `components` floats (what its GLSL type
    // needs), else none: a short entry never lets the renderer read past the block.
    const float* uniformValues(int32_t index, int32_t components) const;

    uint32_t id = 0;
    DisplayObjectOwner* owner = nullptr;
    float paddingTop = 0;
    float paddingBottom = 0;
    float paddingLeft = 0;
    float paddingRight = 0;
    bool hasPadding = false;
    int32_t type = 0;
    std::string vertexSource;
    std::string fragmentSource;
    bool hasValues = false;
    std::vector<float> values;
    std::vector<Uniform> uniforms;
    std::map<std::string, int32_t> uniformNames;

private:
    void layOutUniforms();
};

} // namespace tolvan
