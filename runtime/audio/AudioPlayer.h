#pragma once
// One playing instance of a decoded sound. A short sound plays by binding the cache's buffer
// to the player's source; a long one plays through three buffers of the player's own that a
// thread of this player alone refills from the file, 0.1 s at a time, each from a block it
// decoded ahead. That thread starts the source once its decoder is open: the sound starts a
// little later on a loaded machine, rather than running dry 0.3 s in. Which part of the file
// each queued buffer holds is kept beside the queue, so the place being heard is known to the
// frame however late that thread looks at the source.

#include "runtime/audio/AudioPlayerOwner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
    // The position being heard while it plays: a whole-buffer sound's place in its buffer, a
    // streamed sound's place in the block being heard.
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

    // Runs on each stream thread once it has opened its file, before it starts the source:
    // the tests stand a decoder that is slow to open (a loaded machine's) in with it. Set
    // while no stream runs; empty for none.
    static void setStreamOpenHook(std::function<void()> hook);

private:
    friend class AudioEngine;

    // One buffer queued on a streamed source: the file's frames [frame, frame + frames), and
    // whether it went on while the source stood stopped, to be heard only once it plays again.
    struct StreamBlock {
        int64_t frame = 0;
        int64_t frames = 0;
        bool queuedStopped = false;
    };

    bool queueStreamStart(StreamBlock (&blocks)[3], int64_t* nextFrame);
    void seekWholeBuffer();
    void rotateBufferThread(int64_t startFrame);
    // The stream thread's start of its source, unless the player was stopped meanwhile.
    void startSource();
    static std::function<void()>& streamOpenHook();
    void deleteStreamBuffers();
    // The queue and its blocks change together, so the source's offset, which OpenAL counts
    // from the first buffer still queued, always reads against the blocks it counts.
    void queueBlock(unsigned buffer, int64_t frame, int64_t frames);
    unsigned unqueueBlock();
    // Plays the source; every block queued on it is now on its way to be heard.
    void playQueuedBlocks();
    void forgetBlocks();
    float streamPosition() const;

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
    std::deque<StreamBlock> blocks_;
    mutable std::mutex blocksLock_;
    std::thread streamThread_;
    std::atomic<bool> threadFinished_{false};
    std::condition_variable wakeCondition_;
    std::mutex sleepLock_;
    std::mutex play2dLock_;
};

} // namespace tolvan::audio
