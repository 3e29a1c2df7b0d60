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

class AudioEngine {
public:
    static constexpr int kSourceCount = 24;

    // 1 when it created the engine, 0 when one existed.
    static int lazyInit();
    static bool exists();
    static AudioPlayer* createPlayer(AudioPlayerOwner* owner);
    static void destroyPlayer(AudioPlayer* player);
    static AudioCache* preload(const std::string& path, AudioPlayer* player);
    static void playAudio(AudioPlayer* player);
    static void pauseAudio(AudioPlayer* player);
    // Ends looping and stops the player, giving its source back.
    static void stopAudio(AudioPlayer* player, bool unused);
    static void update(float elapsed);
    static void end();

    // The folders script paths may name; a path resolving elsewhere fails to load. Without
    // roots set: the bundle's resources and the app's library and documents folders.
    static void setRoots(std::vector<std::string> roots);
    static std::string resolvePath(const std::string& path);

private:
    static void findFreeSource(AudioPlayer* player);
    static void startPlayer(AudioPlayer* player);
    static void releaseSource(AudioPlayer* player, const char* function);
};

} // namespace tolvan::audio
