#pragma once
// The audio engine of the running context: the OpenAL device and context, a fixed pool of 24
// sources, every player, every decoded sound and the task list run at each update. Script
// elements reach it only through these static operations, all on the main thread.

#include "runtime/audio/AudioPlayerOwner.h"

#include <string>
#include <vector>

namespace tolvan::audio {

class AudioCache;
class AudioPlayer;

// Who holds the sound back: the runtime's own pause, or the application leaving the
// foreground (its window inactive). Sound runs again once neither does.
enum class AudioHold : unsigned { Player = 1, Application = 2 };

class AudioEngine {
public:
    static constexpr int kSourceCount = 24;

    // 1 when it created the engine, 0 when one existed.
    static int lazyInit();
    static bool exists();
    // While on, the first player or preload creates the engine: opening the OpenAL device and
    // context costs tens of milliseconds that a game's first frame need not wait for. Holds
    // asked for before then apply once it exists. Turning it off forgets those holds.
    static void setStartOnDemand(bool on);
    static AudioPlayer* createPlayer(AudioPlayerOwner* owner);
    static void destroyPlayer(AudioPlayer* player);
    static AudioCache* preload(const std::string& path, AudioPlayer* player);
    static void playAudio(AudioPlayer* player);
    static void pauseAudio(AudioPlayer* player);
    // Ends looping and stops the player, giving its source back.
    static void stopAudio(AudioPlayer* player, bool unused);
    // Also raises a time update for each playing player four times a second.
    static void update(float elapsed);
    // While held the device mixes nothing: sources keep their place and no end is seen.
    static void setHeld(AudioHold reason, bool held);
    static bool held();
    static void end();

    // The folders script paths may name; a path resolving elsewhere fails to load. Without
    // roots set: the bundle's resources and the app's library and documents folders.
    static void setRoots(std::vector<std::string> roots);
    static std::string resolvePath(const std::string& path);

private:
    static void findFreeSource(AudioPlayer* player);
    static void startPlayer(AudioPlayer* player);
    static void releaseSource(AudioPlayer* player, const char* function);
    // Raised in the update's task run, unless the player is gone by then.
    static void postEvent(AudioPlayer* player, AudioEvent event);
};

} // namespace tolvan::audio
