#include "runtime/graphics/overlay/FpsLogItem.h"

namespace tolvan {

uint32_t FpsLogItem::colourOfType(int type)
{
    switch (type) {
    case 1: return 0xFFFF00;
    case 2: return 0xFF0000;
    default: return 0xFFFFFF;
    }
}

} // namespace tolvan
