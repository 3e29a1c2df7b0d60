#pragma once
// The media system of a context: it lets the audio engine start with the game's first sound
// (unless one runs already), updates it in every frame that ran a script tick and ends it
// with the context.

#include "runtime/core/RuntimeSystem.h"

namespace tolvan {

class MediaSystem : public RuntimeSystem {
public:
    explicit MediaSystem(NativeContext* context) : RuntimeSystem(context) {}
    ~MediaSystem() override;

    bool init() override;
    void update(float timeStep) override;
    // The runtime's pause holds the sound where it is; resume lets it run on.
    void resume() override;
    void pause() override;

private:
    // The engine is this context's: started on its demand, ended with it.
    bool owner_ = false;
};

} // namespace tolvan
