#pragma once
// The key of the process-wide font cache: one face per size, outline width, name and style.

#include <cstddef>
#include <functional>
#include <string>

namespace tolvan {

struct FontKey {
    float size = 0;
    float strokeWidth = 0;
    std::string name; // a font file path or a font name
    bool bold = false;
    bool italic = false;

    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
    size_t operator()(const FontKey& key) const
    {
        const float mixed = key.size * 1000000.0f + key.strokeWidth * 1000.0f + (key.bold ? 2.0f : 0.0f)
            + (key.italic ? 1.0f : 0.0f);
        return size_t(mixed >= 0 ? mixed : -mixed) ^ std::hash<std::string>()(key.name);
    }
};

} // namespace tolvan
