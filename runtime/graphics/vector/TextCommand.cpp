#include "runtime/graphics/vector/TextCommand.h"

namespace tolvan {

void drawTextCommand(TextCommand&, float, float, bool) {}

} // namespace tolvan
