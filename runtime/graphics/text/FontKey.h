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
        size_t hash = std::hash<std::string>()(key.name);
        for (size_t part : {std::hash<float>()(key.size), std::hash<float>()(key.strokeWidth),
                            size_t(key.bold) * 2 + size_t(key.italic)})
            hash ^= part + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
        return hash;
    }
};

} // namespace tolvan
