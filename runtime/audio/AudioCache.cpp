#include "runtime/audio/AudioCache.h"

#include "base/RuntimeLog.h"
#include "runtime/audio/SoundFile.h"

#include <AL/al.h>

#include <algorithm>

namespace tolvan::audio {
namespace {

const char* const kDecodeFunction = "void tolvan::audio::AudioCache::readDataTask(unsigned int, tolvan::audio::AudioScheduler *)";

void runLive(const AudioCache::Subscriber& subscriber)
{
    if (subscriber.run && !subscriber.alive.expired())
        subscriber.run();
}

} // namespace

AudioCache::AudioCache(std::string filePath) : filePath_(std::move(filePath)) {}

AudioCache::~AudioCache()
{
    *isDestroyed_ = true;
    if (measure_.joinable())
        measure_.join();
    // Decoding runs on the main thread, as does this destruction, so a decode is never half
    // done here; the lock only keeps the order explicit. Queued tasks hold the flag set above.
    std::lock_guard<std::mutex> guard(readLock_);
    if (alBufferId_ != kNoBuffer && alIsBuffer(alBufferId_))
        alDeleteBuffers(1, &alBufferId_);
}

void AudioCache::readDataTask(AudioScheduler& scheduler)
{
    loadDone_ = false;
    {
        std::lock_guard<std::mutex> guard(readLock_);
        state_ = AudioCacheState::Loading;
        if (decode())
            state_ = AudioCacheState::Ready;
        complete(scheduler);
    }
    loadDone_ = true;
}

bool AudioCache::decode()
{
    if (*isDestroyed_ || filePath_.empty())
        return false;
    long status = 0;
    std::unique_ptr<SoundFile> file = SoundFile::open(filePath_, &status);
    if (!file) {
        runtimeLog(LogLevel::Error, "%s: ExtAudioFileOpenURL FAILED, Error = %ld", kDecodeFunction, status);
        return false;
    }
    if (file->channels() > 2) {
        runtimeLog(LogLevel::Error, "%s: Unsupported Format, channel count is greater than stereo", kDecodeFunction);
        return false;
    }
    if (file->channels() < 1 || file->sampleRate() < 1) {
        runtimeLog(LogLevel::Error, "%s: ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) FAILED, Error = %ld",
                   kDecodeFunction, -1L);
        return false;
    }
    channels_ = file->channels();
    bytesPerFrame_ = 2 * channels_;
    sampleRate_ = static_cast<int>(file->sampleRate());
    format_ = channels_ < 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    setLength(file->frames());
    if (*isDestroyed_)
        return false;
    const int64_t wholeFrames = kWholeBufferLimit / bytesPerFrame_;
    if (file->lengthExact() && file->frames() > wholeFrames)
        return decodeBlocks(*file);
    // A guessed length decides nothing: one frame past the whole-buffer limit shows a long sound.
    std::vector<int16_t> pcm;
    const int64_t framesRead = readFrames(*file, pcm, file->lengthExact() ? file->frames() : wholeFrames + 1);
    if (*isDestroyed_)
        return false;
    if (framesRead == 0) {
        // Nothing to play would never end either: the element hears an error instead.
        runtimeLog(LogLevel::Error, "%s: no frames to decode", kDecodeFunction);
        return false;
    }
    if (framesRead > wholeFrames)
        return streamFrom(pcm, std::move(file), framesRead);
    setLength(framesRead);
    return makeBuffer(pcm, framesRead);
}

void AudioCache::setLength(int64_t frames)
{
    pcmDataSize_ = frames * bytesPerFrame_;
    duration_ = static_cast<float>(static_cast<double>(frames) / sampleRate_);
}

int64_t AudioCache::readFrames(SoundFile& file, std::vector<int16_t>& pcm, int64_t frames)
{
    const int64_t chunkFrames = std::max<int64_t>(1, static_cast<int64_t>(sampleRate_ * 0.1 * 3.0));
    int64_t framesRead = 0;
    // A read of 0 frames ends the decode: the file may hold less than its header claims.
    while (framesRead < frames && !*isDestroyed_) {
        const int64_t want = std::min(chunkFrames, frames - framesRead);
        pcm.resize(static_cast<size_t>((framesRead + want) * channels_));
        int64_t got = file.read(pcm.data() + framesRead * channels_, want);
        if (got <= 0)
            break;
        framesRead += got;
    }
    pcm.resize(static_cast<size_t>(framesRead * channels_));
    return framesRead;
}

// Debian's OpenAL has no static-buffer extension, so the sound is decoded whole first and
// then copied into its buffer; the players start once it is all there.
bool AudioCache::makeBuffer(const std::vector<int16_t>& pcm, int64_t frames)
{
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        runtimeLog(LogLevel::Error, "%s: Attaching audio to buffer FAILED: %x", kDecodeFunction, error);
        return false;
    }
    alBufferId_ = buffer;
    alBufferData(buffer, format_, pcm.data(), static_cast<ALsizei>(frames * bytesPerFrame_), sampleRate_);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        runtimeLog(LogLevel::Error, "%s: Attaching audio to buffer FAILED: %x", kDecodeFunction, error);
        return false;
    }
    return true;
}

bool AudioCache::decodeBlocks(SoundFile& file)
{
    queBufferFrames_ = static_cast<unsigned>(sampleRate_ * 0.1);
    if (queBufferFrames_ == 0)
        return false;
    queBufferBytes_ = static_cast<int>(queBufferFrames_) * bytesPerFrame_;
    for (std::vector<int16_t>& block : queBuffers_) {
        block.assign(static_cast<size_t>(queBufferFrames_) * channels_, 0);
        int64_t got = file.read(block.data(), queBufferFrames_);
        block.resize(static_cast<size_t>(got * channels_));
    }
    if (queBuffers_[0].empty()) {
        runtimeLog(LogLevel::Error, "%s: no frames to decode", kDecodeFunction);
        return false;
    }
    return true;
}

bool AudioCache::streamFrom(const std::vector<int16_t>& pcm, std::unique_ptr<SoundFile> file, int64_t framesRead)
{
    queBufferFrames_ = static_cast<unsigned>(sampleRate_ * 0.1);
    if (queBufferFrames_ == 0)
        return false;
    queBufferBytes_ = static_cast<int>(queBufferFrames_) * bytesPerFrame_;
    const size_t blockSamples = static_cast<size_t>(queBufferFrames_) * channels_;
    for (size_t i = 0; i < queBuffers_.size(); ++i) {
        const size_t from = std::min(pcm.size(), i * blockSamples);
        const size_t to = std::min(pcm.size(), from + blockSamples);
        queBuffers_[i].assign(pcm.begin() + static_cast<std::ptrdiff_t>(from), pcm.begin() + static_cast<std::ptrdiff_t>(to));
    }
    // The players stream from the start meanwhile; only the duration waits for the count.
    if (pcmDataSize_ < framesRead * bytesPerFrame_)
        setLength(framesRead);
    std::shared_ptr<const std::atomic<bool>> destroyed = isDestroyed_;
    measure_ = std::thread([this, destroyed, file = std::move(file), framesRead]() mutable {
        std::vector<int16_t> scratch(static_cast<size_t>(queBufferFrames_) * 10 * channels_);
        const int64_t chunk = static_cast<int64_t>(scratch.size()) / channels_;
        int64_t frames = framesRead;
        while (!*destroyed) {
            const int64_t got = file->read(scratch.data(), chunk);
            if (got <= 0)
                break;
            frames += got;
        }
        if (!*destroyed)
            setLength(frames);
    });
    return true;
}

void AudioCache::complete(AudioScheduler& scheduler)
{
    if (state_ != AudioCacheState::Ready) {
        state_ = AudioCacheState::Failed;
        if (alBufferId_ != kNoBuffer) {
            alDeleteBuffers(1, &alBufferId_);
            alBufferId_ = kNoBuffer;
        }
    }
    runPlayCallbacks();
    postLoadNotice(scheduler);
    isLoaded_ = true;
}

void AudioCache::addPlayCallback(Subscriber callback)
{
    std::lock_guard<std::mutex> guard(callbackLock_);
    AudioCacheState now = state_;
    if (now == AudioCacheState::Ready || now == AudioCacheState::Failed)
        runLive(callback);
    else
        playCallbacks_.push_back(std::move(callback));
}

void AudioCache::runPlayCallbacks()
{
    std::lock_guard<std::mutex> guard(callbackLock_);
    std::vector<Subscriber> waiting;
    waiting.swap(playCallbacks_);
    for (const Subscriber& callback : waiting)
        runLive(callback);
}

void AudioCache::addLoadWaiter(Subscriber waiter)
{
    AudioCacheState now = state_;
    if (now == AudioCacheState::Ready || now == AudioCacheState::Failed)
        runLive(waiter);
    else
        loadWaiters_.push_back(std::move(waiter));
}

void AudioCache::postLoadNotice(AudioScheduler& scheduler)
{
    std::shared_ptr<const std::atomic<bool>> destroyed = isDestroyed_;
    scheduler.post([this, destroyed] {
        if (*destroyed)
            return;
        std::vector<Subscriber> waiting;
        waiting.swap(loadWaiters_);
        for (const Subscriber& waiter : waiting)
            runLive(waiter);
    });
}

} // namespace tolvan::audio
