#include "runtime/audio/AudioPlayer.h"

#include "base/RuntimeLog.h"
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/SoundFile.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tolvan::audio {
namespace {

const char* const kPlayFunction = "bool tolvan::audio::AudioPlayer::play2d()";
const char* const kStreamFunction = "void tolvan::audio::AudioPlayer::rotateBufferThread(int)";
constexpr auto kStreamWait = std::chrono::milliseconds(75);

void fillBuffer(unsigned buffer, const AudioCache& cache, const int16_t* pcm, int64_t frames)
{
    alBufferData(buffer, cache.format(), pcm, static_cast<ALsizei>(frames * cache.bytesPerFrame()), cache.sampleRate());
}

} // namespace

AudioPlayer::AudioPlayer(AudioPlayerOwner* owner) : owner_(owner) {}

AudioPlayer::~AudioPlayer()
{
    alive_.reset();
    stopPlayback();
    if (streamThread_.joinable()) {
        stopped_ = true;
        wakeCondition_.notify_all();
        streamThread_.join();
    }
    deleteStreamBuffers();
}

void AudioPlayer::setFilePath(const std::string& path)
{
    filePath_ = path;
    cache_ = AudioEngine::preload(path, this);
}

void AudioPlayer::seek(float seconds)
{
    currentTime_ = seconds;
    seekPending_ = true;
    if (ready_ && source_ != kNoSource && cache_ && !cache_->streamed())
        seekWholeBuffer();
}

// A whole-buffer source moves within its buffer; a place past the end plays its last frame,
// so the sound ends as it would have.
void AudioPlayer::seekWholeBuffer()
{
    seekPending_ = false;
    const int64_t frames = cache_->pcmDataSize() / cache_->bytesPerFrame();
    const int64_t frame = std::clamp<int64_t>(static_cast<int64_t>(double(currentTime_) * cache_->sampleRate()), 0,
                                              std::max<int64_t>(frames - 1, 0));
    alSourcei(source_, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
}

float AudioPlayer::position() const
{
    if (!ready_ || source_ == kNoSource || !cache_ || cache_->sampleRate() <= 0)
        return currentTime_;
    if (cache_->streamed())
        return streamPosition();
    ALint frame = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &frame);
    return static_cast<float>(static_cast<double>(frame) / cache_->sampleRate());
}

void AudioPlayer::setVolume(float volume)
{
    volume_ = volume < 0 ? 0 : volume;
    if (ready_ && source_ != kNoSource)
        alSourcef(source_, AL_GAIN, volume_);
}

bool AudioPlayer::play2d()
{
    std::lock_guard<std::mutex> playGuard(play2dLock_);
    if (!cache_ || cache_->state() != AudioCacheState::Ready || source_ == kNoSource) {
        runtimeLog(LogLevel::Error, "alBuffer isn't ready for playing!");
        failed_ = true;
        return false;
    }
    if (streamThread_.joinable()) {
        // A thread of an earlier start that nothing stopped: end it before its buffers go.
        stopped_ = true;
        wakeCondition_.notify_all();
        streamThread_.join();
        stopped_ = false;
    }
    alGetError();
    alSourcei(source_, AL_BUFFER, 0);
    forgetBlocks();
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, volume_);
    alSourcei(source_, AL_LOOPING, AL_FALSE);

    int64_t nextFrame = 0;
    StreamBlock firstBlocks[3];
    if (cache_->streamed()) {
        // The buffers of an earlier start are given back before new ones are made.
        deleteStreamBuffers();
        alGenBuffers(3, bufferIds_);
        if (ALenum error = alGetError(); error != AL_NO_ERROR) {
            runtimeLog(LogLevel::Error, "%s:alGenBuffers error code:%x", kPlayFunction, error);
            bufferIds_[0] = bufferIds_[1] = bufferIds_[2] = 0;
            failed_ = true;
            return false;
        }
        streaming_ = true;
        if (!queueStreamStart(firstBlocks, &nextFrame)) {
            failed_ = true;
            return false;
        }
    } else if (loop_) {
        alSourcei(source_, AL_LOOPING, AL_TRUE);
    }

    {
        std::lock_guard<std::mutex> sleepGuard(sleepLock_);
        if (stopped_) {
            failed_ = true;
            return false;
        }
        if (cache_->streamed()) {
            for (int i = 0; i < 3; ++i)
                queueBlock(bufferIds_[i], firstBlocks[i].frame, firstBlocks[i].frames);
        } else {
            alSourcei(source_, AL_BUFFER, static_cast<ALint>(cache_->alBufferId()));
            // A resumed or moved sound starts where it was left, as a streamed one does.
            if (currentTime_ > 0 && currentTime_ < cache_->duration())
                seekWholeBuffer();
            else
                currentTime_ = 0;
            seekPending_ = false;
        }
        // A streamed source is started by its thread, once the thread has its decoder open
        // and the block after the three queued ones decoded: opening a decoder (GStreamer's
        // pipeline for AAC or MP3) takes a loaded machine longer than the 0.3 s queued, and a
        // source started before would run dry and be heard to stop. The thread looks at the
        // source only once it plays: a source given back stopped counts every buffer queued
        // on it as processed, and the thread would take the three first blocks for heard.
        if (cache_->streamed()) {
            threadFinished_ = false;
            streamThread_ = std::thread(&AudioPlayer::rotateBufferThread, this, nextFrame);
        } else {
            alSourcePlay(source_);
        }
    }
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        runtimeLog(LogLevel::Error, "%s:alSourcePlay error code:%x", kPlayFunction, error);
        failed_ = true;
        return false;
    }
    ready_ = true;
    return true;
}

// The first three blocks of a start, into the player's buffers: the cache's blocks from the
// beginning, or, when the player resumes at a kept position, 0.3 s decoded from there, so no
// part is heard twice. `blocks` learn which frames each holds.
bool AudioPlayer::queueStreamStart(StreamBlock (&blocks)[3], int64_t* nextFrame)
{
    const AudioCache& cache = *cache_;
    float start = currentTime_;
    if (start >= cache.duration() || start < 0)
        start = 0;
    currentTime_ = start;
    seekPending_ = false;
    if (start == 0) {
        int64_t frame = 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t frames = static_cast<int64_t>(cache.queBuffer(i).size()) / cache.channels();
            fillBuffer(bufferIds_[i], cache, cache.queBuffer(i).data(), frames);
            blocks[i] = {frame, frames, false};
            frame += frames;
        }
        *nextFrame = 3 * static_cast<int64_t>(cache.queBufferFrames());
        return true;
    }
    long status = 0;
    std::unique_ptr<SoundFile> file = SoundFile::open(cache.filePath(), &status);
    if (!file) {
        runtimeLog(LogLevel::Error, "%s: ExtAudioFileOpenURL FAILED, Error = %ld", kPlayFunction, status);
        return false;
    }
    int64_t frame = static_cast<int64_t>(static_cast<double>(cache.sampleRate()) * start);
    file->seek(frame);
    std::vector<int16_t> block(static_cast<size_t>(cache.queBufferFrames()) * cache.channels());
    for (int i = 0; i < 3; ++i) {
        int64_t got = file->read(block.data(), cache.queBufferFrames());
        fillBuffer(bufferIds_[i], cache, block.data(), got);
        blocks[i] = {frame, got, false};
        frame += got;
    }
    *nextFrame = frame;
    return true;
}

void AudioPlayer::rotateBufferThread(int64_t startFrame)
{
    currentThreadNumber();
    const AudioCache& cache = *cache_;
    long status = 0;
    std::unique_ptr<SoundFile> file = SoundFile::open(cache.filePath(), &status);
    if (streamOpenHook())
        streamOpenHook()();
    if (!file) {
        runtimeLog(LogLevel::Error, "%s: ExtAudioFileOpenURL FAILED, Error = %ld", kStreamFunction, status);
        // The three queued blocks are still the sound's: they play out and the end is told.
        startSource();
        threadFinished_ = true;
        return;
    }
    if (startFrame != 0)
        file->seek(startFrame);
    const double rate = file->sampleRate();
    const float duration = cache.duration();
    const int64_t blockFrames = cache.queBufferFrames();
    // The next block, decoded ahead of the buffer it goes into: a buffer that comes back is
    // refilled at once, and the decode that follows has a block's time more to finish.
    std::vector<int16_t> block(static_cast<size_t>(blockFrames) * cache.channels());
    int64_t blockFrame = 0;
    int64_t blockGot = 0;
    // The block was decoded where a seek asked: the place is the seek's, not 0.1 s on.
    bool blockSought = false;
    bool endReached = false;
    // A buffer came back with no block left to fill it: the thread's work is done.
    bool finished = false;
    // The file's frame that the next read starts at.
    int64_t fileFrame = startFrame;

    // Decodes the next block, from where a seek asked since the last one if one did; notes
    // the end when the sound has no more.
    auto decodeNext = [&] {
        blockSought = seekPending_.exchange(false);
        if (blockSought) {
            float target = currentTime_;
            if (target >= duration || target < 0) {
                target = 0;
                currentTime_ = 0;
            }
            fileFrame = static_cast<int64_t>(rate * target);
            file->seek(fileFrame);
        }
        int64_t got = file->read(block.data(), blockFrames);
        if (got == 0 && loop_) {
            fileFrame = 0;
            file->seek(0);
            got = file->read(block.data(), blockFrames);
        }
        blockFrame = fileFrame;
        blockGot = got;
        fileFrame += got;
        endReached = got == 0;
    };
    // Queues the decoded block into `buffer` and decodes the one after; false once the sound
    // has ended. A seek asked for since the block was decoded is where it goes on from.
    auto refill = [&](ALuint buffer) {
        if (seekPending_)
            decodeNext();
        if (endReached) {
            finished = true;
            return false;
        }
        if (!blockSought) {
            float next = currentTime_ + 0.1f;
            if (next > duration)
                next = loop_ ? 0 : duration;
            currentTime_ = next;
        }
        fillBuffer(buffer, cache, block.data(), blockGot);
        queueBlock(buffer, blockFrame, blockGot);
        decodeNext();
        return true;
    };

    decodeNext();
    startSource();
    while (!stopped_) {
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        ALint fresh = 0;
        for (ALint i = 0; i < processed; ++i)
            fresh += refill(unqueueBlock()) ? 1 : 0;
        // A source that ran dry while the thread fell behind is started again. OpenAL counts
        // every buffer of a stopped source as processed, those queued after it stopped too,
        // so the state is read after the refill: then the blocks queued before this look
        // have all been heard, and only the ones just queued have not. Taking a stopped
        // source's count at the next look would throw those away unheard.
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            ALint queued = 0;
            alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
            for (ALint i = 0; i < queued - fresh; ++i)
                refill(unqueueBlock());
            alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
            if (queued > 0)
                playQueuedBlocks();
        }
        std::unique_lock<std::mutex> sleep(sleepLock_);
        if (stopped_ || finished)
            break;
        wakeCondition_.wait_for(sleep, kStreamWait, [this] { return stopped_.load(); });
    }
    threadFinished_ = true;
}

void AudioPlayer::startSource()
{
    // Under the sleep lock, as play2d queued the blocks: a stop either came before (and the
    // source stays silent) or waits for the start.
    std::lock_guard<std::mutex> sleepGuard(sleepLock_);
    if (!stopped_)
        playQueuedBlocks();
}

std::function<void()>& AudioPlayer::streamOpenHook()
{
    static std::function<void()> hook;
    return hook;
}

void AudioPlayer::setStreamOpenHook(std::function<void()> hook)
{
    streamOpenHook() = std::move(hook);
}

void AudioPlayer::stopPlayback()
{
    if (stopped_ || !sourceAssigned_)
        return;
    currentTime_ = 0;
    stopped_ = true;
    // Decoding runs on the main thread as this does, so the cache is never mid-decode here.
    { std::lock_guard<std::mutex> playGuard(play2dLock_); }
    // Silent before its thread is waited for, which on a busy machine takes a while: a pause
    // keeps the place heard as it was asked for, and nothing after it sounds. The thread plays
    // no source once its player has stopped.
    if (source_ != kNoSource) {
        std::lock_guard<std::mutex> guard(blocksLock_);
        alSourceStop(source_);
    }
    if (streamThread_.joinable()) {
        { std::lock_guard<std::mutex> sleepGuard(sleepLock_); }
        wakeCondition_.notify_all();
        streamThread_.join();
    }
    if (source_ != kNoSource) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
    }
    forgetBlocks();
    failed_ = true;
    ready_ = false;
}

bool AudioPlayer::checkFinished()
{
    if (!ready_ || source_ == kNoSource)
        return false;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED)
        return false;
    // Only the end of the stream is the end of the sound; its thread restarts a stall.
    if (streamThread_.joinable() && !threadFinished_)
        return false;
    ready_ = false;
    currentTime_ = 0;
    return true;
}

void AudioPlayer::detach()
{
    stopPlayback();
    if (streamThread_.joinable()) {
        stopped_ = true;
        wakeCondition_.notify_all();
        streamThread_.join();
    }
    deleteStreamBuffers();
    cache_ = nullptr;
    source_ = kNoSource;
    ready_ = false;
}

void AudioPlayer::queueBlock(unsigned buffer, int64_t frame, int64_t frames)
{
    std::lock_guard<std::mutex> guard(blocksLock_);
    ALuint name = buffer;
    alSourceQueueBuffers(source_, 1, &name);
    // Read after the buffer went on: a source that still played then plays it too, one
    // stopped before will not until it is played again.
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    blocks_.push_back({frame, frames, state == AL_STOPPED});
}

unsigned AudioPlayer::unqueueBlock()
{
    std::lock_guard<std::mutex> guard(blocksLock_);
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    if (!blocks_.empty())
        blocks_.pop_front();
    return buffer;
}

void AudioPlayer::playQueuedBlocks()
{
    std::lock_guard<std::mutex> guard(blocksLock_);
    if (stopped_)
        return;
    alSourcePlay(source_);
    for (StreamBlock& block : blocks_)
        block.queuedStopped = false;
}

void AudioPlayer::forgetBlocks()
{
    std::lock_guard<std::mutex> guard(blocksLock_);
    blocks_.clear();
}

// The frame being heard: OpenAL's offset counts from the first buffer still queued, those
// already heard but not yet taken off included. A source that ran dry stands at 0; it heard
// every block queued before it stopped and none queued since.
float AudioPlayer::streamPosition() const
{
    std::lock_guard<std::mutex> guard(blocksLock_);
    if (blocks_.empty())
        return currentTime_;
    ALint state = 0, offset = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    int64_t frame = blocks_.back().frame + blocks_.back().frames;
    if (state == AL_INITIAL) {
        frame = blocks_.front().frame;
    } else if (state == AL_STOPPED) {
        for (const StreamBlock& block : blocks_) {
            if (block.queuedStopped) {
                frame = block.frame;
                break;
            }
        }
    } else {
        int64_t left = offset;
        for (const StreamBlock& block : blocks_) {
            if (left < block.frames) {
                frame = block.frame + left;
                break;
            }
            left -= block.frames;
        }
    }
    return static_cast<float>(static_cast<double>(frame) / cache_->sampleRate());
}

void AudioPlayer::deleteStreamBuffers()
{
    forgetBlocks();
    if (bufferIds_[0] == 0)
        return;
    alDeleteBuffers(3, bufferIds_);
    bufferIds_[0] = bufferIds_[1] = bufferIds_[2] = 0;
}

} // namespace tolvan::audio
