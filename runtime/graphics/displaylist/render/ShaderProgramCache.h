#pragma once
// The display-list renderer's filter programs, compiled once per key and kept until the
// renderer goes: the colour transform, one-direction blur and glow texts built in, and each
// distinct pair of custom texts a game supplies. Custom texts are limited in length; a text
// over the limit, or one that fails to compile or link, gives an invalid program that is
// logged once and never drawn with.

#include "runtime/graphics/displaylist/render/ShaderProgram.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace tolvan {

class FilterRecord;

class ShaderProgramCache {
public:
    // Bytes of one custom shader text.
    static constexpr size_t kMaxSourceLength = 64 * 1024;

    // The program cached under `key`, built from the texts on first use.
    ShaderProgram& get(const std::string& key, const std::string& vertexSource, const std::string& fragmentSource);
    // The program of a filter's type; none for a type without one.
    ShaderProgram* forFilter(const FilterRecord& filter);
    // The program of glyph quads: the texel times the uniform uTint and the vertex alpha.
    ShaderProgram& forGlyphs();
    // Deletes every program; the context that made them must be current.
    void clear() { programs_.clear(); }
    size_t size() const { return programs_.size(); }

private:
    std::map<std::string, std::unique_ptr<ShaderProgram>> programs_;
};

} // namespace tolvan
