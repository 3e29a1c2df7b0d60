/*
 * Works out how far beyond a texel filters read on each side, as distances that are never negative
 * and may be infinite. One filter's reach comes from its type's uniforms, then is widened to its
 * declared padding; a chain's is the side-by-side sum of its filters' reaches.
 */
#include "runtime/graphics/displaylist/render/FilterReach.h"

#include "runtime/graphics/displaylist/FilterRecord.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

// Component `k` of the uniform `name` as a distance: 0 when the filter has none, without end
// when it is no number.
double distance(const FilterRecord& filter, const char* name, int32_t k = 0)
{
    const auto found = filter.uniformNames.find(name);
    if (found == filter.uniformNames.end())
        return 0;
    // Component k needs k + 1 values; when they can't be had, the distance counts as 0.
    const float* values = filter.uniformValues(found->second, k + 1);
    if (!values)
        return 0;
    const double v = std::fabs(double(values[k]));
    return std::isnan(v) ? INFINITY : v;
}

// std::max(0.0, NaN) yields 0.0, so without the test a NaN padding would pass for none.
double padding(float value) { return std::isnan(value) ? INFINITY : std::max(0.0, double(value)); }

} // namespace

FilterReach FilterReach::of(const FilterRecord& filter)
{
    FilterReach reach;
    switch (filter.type) {
    case FilterRecord::Blur:
        reach.left = reach.right = distance(filter, "blur", 0);
        reach.top = reach.bottom = distance(filter, "blur", 1);
        break;
    case FilterRecord::Glow: {
        // The shift widens all four sides whatever its direction: blurX 4 and dist -3 give 7 left
        // and right.
        const double shift = distance(filter, "dist");
        reach.left = reach.right = distance(filter, "blurX") + shift;
        reach.top = reach.bottom = distance(filter, "blurY") + shift;
        break;
    }
    default: break;
    }
    // The larger wins, not the sum: blur 4 with padding 10 reaches 10. Types without a case above
    // start from 0, so padding alone decides.
    reach.left = std::max(reach.left, padding(filter.paddingLeft));
    reach.right = std::max(reach.right, padding(filter.paddingRight));
    reach.top = std::max(reach.top, padding(filter.paddingTop));
    reach.bottom = std::max(reach.bottom, padding(filter.paddingBottom));
    return reach;
}

FilterReach FilterReach::of(const std::vector<std::shared_ptr<FilterRecord>>& filters)
{
    FilterReach sum;
    for (const auto& filter : filters) {
        if (!filter)
            continue;
        // Null entries add nothing; blurs of 4 and 6 add up to 10.
        const FilterReach one = of(*filter);
        sum.left += one.left;
        sum.top += one.top;
        sum.right += one.right;
        sum.bottom += one.bottom;
    }
    return sum;
}

} // namespace tolvan
