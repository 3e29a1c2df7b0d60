/*
 * Passes a context's media calls on to one set of audio hooks shared by the process, skipping a
 * hook that is not set.
 */
#include "runtime/bootstrap/MediaSystem.h"

namespace tolvan {
namespace {

MediaSystem::EngineHooks& hooks()
{
    static MediaSystem::EngineHooks installed;
    return installed;
}

} // namespace

void MediaSystem::setEngineHooks(EngineHooks engineHooks) { hooks() = std::move(engineHooks); }

MediaSystem::~MediaSystem()
{
    // Only the system whose create hook returned true destroys the engine; one refused because an
    // engine already existed leaves it alone.
    if (created_ && hooks().destroy)
        hooks().destroy();
}

bool MediaSystem::init()
{
    if (!hooks().create)
        return true;
    created_ = hooks().create();
    return created_;
}

void MediaSystem::update(float timeStep)
{
    if (hooks().update)
        hooks().update(timeStep);
}

void MediaSystem::resume()
{
    if (hooks().resume)
        hooks().resume();
}

void MediaSystem::pause()
{
    if (hooks().pause)
        hooks().pause();
}

} // namespace tolvan
