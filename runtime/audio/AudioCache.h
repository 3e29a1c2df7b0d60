#pragma once
// One sound file decoded for OpenAL, shared by every element that loads the same path text.
// The decode runs once, on the main thread, in a task of the engine's scheduler. A short sound
// (at most 1 MiB of 16-bit PCM) is decoded whole into one OpenAL buffer; a long sound keeps
// its first 0.3 s as three 0.1 s blocks and each player streams the rest from the file.
// Where the decoder only guesses the length (MP3, GStreamer's formats), the sound is decoded to
// its end to learn it: a short one in the decode itself, a long one on a thread of its own
// after it is ready, its duration corrected when that thread is through.
// The cache also keeps the players waiting for it; each entry carries its player's liveness
// token, so an entry of a destroyed player is dropped instead of run.

#include "runtime/audio/AudioScheduler.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvan::audio {

enum class AudioCacheState : int { Initial = 0, Loading = 1, Ready = 2, Failed = 3 };

class AudioCache {
public:
    // The largest PCM size of a sound decoded whole; one byte more makes it streamed.
    static constexpr int64_t kWholeBufferLimit = 0x100000;
    static constexpr unsigned kNoBuffer = 0xFFFFFFFFu;

    // Runs only while `alive` still has an owner.
    struct Subscriber {
        std::weak_ptr<const void> alive;
        std::function<void()> run;
    };

    // An empty `filePath` is a path that was refused: its decode fails.
    explicit AudioCache(std::string filePath);
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    void readDataTask(AudioScheduler& scheduler);
    // Runs the callback now when the decode has ended, else keeps it for the decode.
    void addPlayCallback(Subscriber callback);
    void runPlayCallbacks();
    // Reports now when the decode has ended, else keeps the waiter for the load notice.
    void addLoadWaiter(Subscriber waiter);
    void postLoadNotice(AudioScheduler& scheduler);

    // Shared with the tasks the cache posts, which test it before touching the cache.
    std::shared_ptr<const std::atomic<bool>> destroyedFlag() const { return isDestroyed_; }
    void markSkipped() { skipReading_ = true; }

    AudioCacheState state() const { return state_; }
    const std::string& filePath() const { return filePath_; }
    int format() const { return format_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    int bytesPerFrame() const { return bytesPerFrame_; }
    float duration() const { return duration_; }
    unsigned alBufferId() const { return alBufferId_; }
    int64_t pcmDataSize() const { return pcmDataSize_; }
    bool loadDone() const { return loadDone_; }
    bool isLoaded() const { return isLoaded_; }
    bool streamed() const { return queBufferFrames_ != 0; }
    unsigned queBufferFrames() const { return queBufferFrames_; }
    int queBufferBytes() const { return queBufferBytes_; }
    const std::vector<int16_t>& queBuffer(int index) const { return queBuffers_[index]; }

private:
    bool decode();
    // Up to `frames` frames from the file into `pcm`; fewer at the end of the stream.
    int64_t readFrames(class SoundFile& file, std::vector<int16_t>& pcm, int64_t frames);
    bool makeBuffer(const std::vector<int16_t>& pcm, int64_t frames);
    bool decodeBlocks(class SoundFile& file);
    // Blocks from PCM decoded already; the file reads on, counting, to the end of the sound.
    bool streamFrom(const std::vector<int16_t>& pcm, std::unique_ptr<class SoundFile> file, int64_t framesRead);
    void setLength(int64_t frames);
    void complete(AudioScheduler& scheduler);

    std::string filePath_;
    std::atomic<AudioCacheState> state_{AudioCacheState::Initial};
    int format_ = -1;
    int channels_ = 0;
    int sampleRate_ = 0;
    int bytesPerFrame_ = 0;
    std::atomic<float> duration_{0};
    unsigned alBufferId_ = kNoBuffer;
    std::atomic<int64_t> pcmDataSize_{0};
    unsigned queBufferFrames_ = 0;
    int queBufferBytes_ = 0;
    std::array<std::vector<int16_t>, 3> queBuffers_;

    std::atomic<bool> loadDone_{false};
    std::atomic<bool> isLoaded_{false};
    std::atomic<bool> skipReading_{false};
    std::shared_ptr<std::atomic<bool>> isDestroyed_ = std::make_shared<std::atomic<bool>>(false);

    // Counts a long sound of unknown length to its end; joined by the destruction.
    std::thread measure_;
    std::mutex readLock_;
    std::mutex callbackLock_;
    std::vector<Subscriber> playCallbacks_;
    std::vector<Subscriber> loadWaiters_;
};

} // namespace tolvan::audio
