#include "runtime/graphics/gl/GraphicsEnvironment.h"

namespace tolvan {

GraphicsEnvironment& graphicsEnvironment()
{
    static GraphicsEnvironment environment;
    return environment;
}

} // namespace tolvan
