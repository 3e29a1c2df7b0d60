#pragma once
// Node kinds as the native code tests them (not the script's type numbers).

namespace tolvan {

enum class NodeKind : int {
    Bitmap = 1,
    Container = 2,
    Text = 3,
    Graphics = 4,
    Sprite = 5,
    Particle = 6,
    BitmapQuads = 7,
    Mesh = 8,
};

const char* nodeKindName(NodeKind kind);

} // namespace tolvan
