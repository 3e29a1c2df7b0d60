#include "runtime/audio/MediaSystem.h"

#include "runtime/audio/AudioEngine.h"

namespace tolvan {

MediaSystem::~MediaSystem()
{
    if (!owner_)
        return;
    audio::AudioEngine::setStartOnDemand(false);
    audio::AudioEngine::end();
}

bool MediaSystem::init()
{
    // The engine starts with the game's first sound, not with the context.
    owner_ = !audio::AudioEngine::exists();
    if (owner_)
        audio::AudioEngine::setStartOnDemand(true);
    return true;
}

void MediaSystem::update(float timeStep) { audio::AudioEngine::update(timeStep); }

void MediaSystem::pause() { audio::AudioEngine::setHeld(audio::AudioHold::Player, true); }

void MediaSystem::resume() { audio::AudioEngine::setHeld(audio::AudioHold::Player, false); }

} // namespace tolvan
