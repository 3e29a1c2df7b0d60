#pragma once
// How far past a texel the filters of a node read, in node units: a pass that holds only part
// of a node must hold that much around what it shows for the filters to make the same pixels
// there as over the whole node. Read off the filter programs' sampling (ShaderProgramCache):
// a blur reads its distance each way along its direction, a glow its blur each way and its
// shadow's distance any way; a custom filter as far as its padding says it draws; a colour
// transform only its own texel. A padding wider than that counts too. A distance that is no
// number reads without end.

#include <memory>
#include <vector>

namespace tolvan {

class FilterRecord;

struct FilterReach {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static FilterReach of(const FilterRecord& filter);
    // A chain's: each filter reads around what the one before made.
    static FilterReach of(const std::vector<std::shared_ptr<FilterRecord>>& filters);
};

} // namespace tolvan
