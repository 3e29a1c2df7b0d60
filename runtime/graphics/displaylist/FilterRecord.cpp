#include "runtime/graphics/displaylist/FilterRecord.h"

#include <cmath>

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/CheckedNumbers.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"

namespace tolvan {

FilterRecord::~FilterRecord()
{
    if (owner)
        owner->displayObjectReleased();
}

void FilterRecord::setPadding(float top, float bottom, float left, float right)
{
    paddingTop = top;
    paddingBottom = bottom;
    paddingLeft = left;
    paddingRight = right;
    hasPadding = top != 0 || bottom != 0 || left != 0 || right != 0;
}

void FilterRecord::setUniformNames(const std::string& names)
{
    if (names.empty())
        return;
    uniforms.clear();
    uniformNames.clear();
    size_t start = 0;
    for (size_t blank = names.find(' '); blank != std::string::npos; blank = names.find(' ', start)) {
        const int32_t index = static_cast<int32_t>(uniforms.size());
        uniformNames[names.substr(start, blank - start)] = index;
        uniforms.push_back({});
        start = blank + 1;
    }
    layOutUniforms();
}

bool FilterRecord::setUniformData(const float* data, int32_t count)
{
    if (count < 0)
        return false;
    if (hasValues && static_cast<size_t>(count) != values.size()) {
        runtimeLog(LogLevel::Error, "%s", "filter uniform data length error !");
        return false;
    }
    values.assign(data, data + count);
    hasValues = true;
    layOutUniforms();
    return true;
}

void FilterRecord::layOutUniforms()
{
    // Each uniform is its size followed by that many values. A size that is not a whole
    // number, or runs past the block, ends the walk: that uniform and the rest get none.
    const int64_t length = static_cast<int64_t>(values.size());
    int64_t i = 0;
    bool valid = true;
    for (Uniform& entry : uniforms) {
        entry = {};
        if (!valid || i >= length)
            continue;
        // The size is checked as a float against what is left of the block before it is
        // converted: Infinity or 2^63 would overflow the conversion and pass any test after it.
        const int64_t size = checkedIndex(values[static_cast<size_t>(i)], length - i);
        if (size < 0) {
            valid = false;
            continue;
        }
        entry.offset = static_cast<int32_t>(i + 1);
        entry.size = static_cast<int32_t>(size);
        i += entry.size + 1;
    }
}

bool FilterRecord::setUniform(int32_t index, const float* data, int32_t count)
{
    if (index < 0 || static_cast<size_t>(index) >= uniforms.size())
        return false;
    const Uniform& entry = uniforms[static_cast<size_t>(index)];
    if (count != entry.size || entry.size == 0)
        return false;
    std::copy(data, data + count, values.begin() + entry.offset);
    return true;
}

const float* FilterRecord::uniformValues(int32_t index, int32_t components) const
{
    if (index < 0 || static_cast<size_t>(index) >= uniforms.size() || components <= 0)
        return nullptr;
    const Uniform& entry = uniforms[static_cast<size_t>(index)];
    if (entry.size < components)
        return nullptr;
    return values.data() + entry.offset;
}

} // namespace tolvan
