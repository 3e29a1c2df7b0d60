#pragma once
// The node tree as indented JSON: what each node holds after the command buffers, for tests
// and for looking at a game's scene while debugging.

#include <string>

namespace tolvan {

class DisplayNode;

std::string dumpDisplayTree(DisplayNode& root);

} // namespace tolvan
