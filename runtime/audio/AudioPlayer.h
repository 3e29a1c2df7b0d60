#pragma once
// One playing instance of a decoded sound. A short sound plays by binding the cache's buffer
// to the player's source; a long one plays through three buffers of the player's own that a
// thread of this player alone refills from the file, 0.1 s at a time.

#include "runtime/audio/AudioPlayerOwner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tolvan::audio {

class AudioCache;
class SoundFile;

class AudioPlayer {
public:
    static constexpr unsigned kNoSource = 100;

    explicit AudioPlayer(AudioPlayerOwner* owner);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Finds or queues the sound; the owner later receives "onCanplay" or "onError".
    void setFilePath(const std::string& path);
    bool play2d();
    // Ends the stream thread, stops the source and detaches its buffers.
    void stopPlayback();
    // True once when the started source has stopped by itself.
    bool checkFinished();
    // The engine's end: stop, give the buffers back and forget the cache.
    void detach();

    // Expires when the player is destroyed; held by everything that calls back later.
    std::weak_ptr<const void> liveness() const { return alive_; }

    AudioPlayerOwner* owner() const { return owner_; }
    AudioCache* cache() const { return cache_; }
    const std::string& filePath() const { return filePath_; }
    unsigned source() const { return source_; }
    // Where the player starts or was last moved to; a streamed player's advances block by block.
    float currentTime() const { return currentTime_; }
    // The position being heard: a whole-buffer sound's place in its buffer while it plays.
    float position() const;
    // The stream moves there at its next refill, a whole-buffer sound at once.
    void seek(float seconds);
    float volume() const { return volume_; }
    // Goes to the source at once while the player plays.
    void setVolume(float volume);
    bool ready() const { return ready_; }
    bool stopped() const { return stopped_; }
    void clearStopped() { stopped_ = false; }
    bool failed() const { return failed_; }
    bool streaming() const { return streaming_; }

private:
    friend class AudioEngine;

    bool queueStreamStart(int64_t* nextFrame);
    void seekWholeBuffer();
    void rotateBufferThread(int64_t startFrame);
    void deleteStreamBuffers();

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    AudioPlayerOwner* owner_;
    AudioCache* cache_ = nullptr;
    std::string filePath_;
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> loop_{false};
    unsigned source_ = kNoSource;
    bool sourceAssigned_ = false;
    std::atomic<float> currentTime_{0};
    std::atomic<bool> seekPending_{false};
    std::atomic<bool> stopped_{false};
    bool failed_ = false;
    std::atomic<bool> ready_{false};
    bool streaming_ = false;
    unsigned bufferIds_[3] = {0, 0, 0};
    std::thread streamThread_;
    std::atomic<bool> threadFinished_{false};
    std::condition_variable wakeCondition_;
    std::mutex sleepLock_;
    std::mutex play2dLock_;
};

} // namespace tolvan::audio
