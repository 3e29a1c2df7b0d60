#pragma once
// The media system of a context: it creates the audio engine when the context starts its
// systems, updates it in every frame that ran a script tick and ends it with the context.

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
    bool created_ = false;
};

} // namespace tolvan
