/*
 * Hands out one shared GraphicsEnvironment, constructed on the first call.
 */
#include "runtime/graphics/GraphicsEnvironment.h"

namespace tolvan {

GraphicsEnvironment& graphicsEnvironment()
{
    static GraphicsEnvironment environment;
    return environment;
}

} // namespace tolvan
