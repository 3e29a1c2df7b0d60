#pragma once
// The media system of a context: the adapter of the audio engine, updated in frames that
// ran a script tick. The audio engine attaches here through `setEngineHooks`; without one
// the game runs silent.

#include "runtime/core/RuntimeSystem.h"

#include <functional>

namespace tolvan {

class MediaSystem : public RuntimeSystem {
public:
    struct EngineHooks {
        std::function<bool()> create;        // false when an engine already exists
        std::function<void(float)> update;
        std::function<void()> pause;
        std::function<void()> resume;
        std::function<void()> destroy;
    };

    explicit MediaSystem(NativeContext* context) : RuntimeSystem(context) {}
    ~MediaSystem() override;

    bool init() override;
    void update(float timeStep) override;
    void resume() override;
    void pause() override;

    static void setEngineHooks(EngineHooks hooks);

private:
    bool created_ = false;
};

} // namespace tolvan
