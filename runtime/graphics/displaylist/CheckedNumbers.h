#pragma once
// Numbers from a page that become sizes, counts or indexes. A float converted to an integer
// out of its range is undefined behaviour, and a script can send NaN, infinities or 1e38 in
// any float word: each conversion goes through these, which check before they convert.

#include <cmath>
#include <cstdint>

namespace tolvan {

// `value` truncated toward zero and clamped to [low, high]; `notANumber` for NaN.
inline int32_t clampedInt(float value, int32_t low, int32_t high, int32_t notANumber)
{
    if (std::isnan(value))
        return notANumber;
    if (!(value > float(low)))
        return low;
    if (!(value < float(high)))
        return high;
    return int32_t(value);
}

// The whole number `value` when it is one in [0, limit), else -1.
inline int64_t checkedIndex(float value, int64_t limit)
{
    if (!(value >= 0) || !(double(value) < double(limit)) || value != std::floor(value))
        return -1;
    return int64_t(value);
}

} // namespace tolvan
