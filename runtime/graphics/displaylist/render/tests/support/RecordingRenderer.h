#pragma once
// A command buffer without GL that keeps each executed buffer's words, as the GL renderer
// would see them.

#include "runtime/graphics/displaylist/render/Renderer.h"

#include <vector>

namespace tolvan::test {

class RecordingRenderer : public Renderer {
public:
    std::vector<std::vector<int32_t>> executed;

protected:
    void executeRenderCommands() override
    {
        executed.emplace_back();
        for (int32_t i = 0; i < wordsInUse(); ++i)
            executed.back().push_back(words()[i].i);
    }
};

} // namespace tolvan::test
