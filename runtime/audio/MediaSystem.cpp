#include "runtime/audio/MediaSystem.h"

#include "runtime/audio/AudioEngine.h"

namespace tolvan {

MediaSystem::~MediaSystem()
{
    if (created_)
        audio::AudioEngine::end();
}

bool MediaSystem::init()
{
    created_ = audio::AudioEngine::lazyInit() == 1;
    return true;
}

void MediaSystem::update(float timeStep) { audio::AudioEngine::update(timeStep); }

void MediaSystem::pause() { audio::AudioEngine::setHeld(audio::AudioHold::Player, true); }

void MediaSystem::resume() { audio::AudioEngine::setHeld(audio::AudioHold::Player, false); }

} // namespace tolvan
