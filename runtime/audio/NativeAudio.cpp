#include "runtime/audio/NativeAudio.h"

#include "runtime/audio/AudioBinding.h"
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioEngine.h"
#include "runtime/audio/AudioPlayer.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptCall.h"

#include <cmath>

namespace tolvan {

using audio::AudioEngine;
using audio::AudioEvent;

namespace {

const char* const kEventNames[] = {"onCanplay", "onEnd",   "onError",   "onTimeUpdate", "onPlay",
                                   "onPause",   "onStop",  "onWaiting", "onSeeking",    "onSeeked"};

} // namespace

NativeAudio::~NativeAudio()
{
    destroy();
    callbackObject_.clear();
}

void NativeAudio::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(audioScriptClass()), this); }

void NativeAudio::raise(AudioEvent event)
{
    if (callbackObject_)
        callJsMethod(callbackObject_.get(), ResultType::Ignore, kEventNames[static_cast<int>(event)], 0, nullptr);
}

void NativeAudio::dispatchAudioEvent(audio::AudioPlayer* player, AudioEvent event)
{
    if (player != player_)
        return;
    switch (event) {
    case AudioEvent::TimeUpdate:
        if (timeUpdateListeners_ >= 1)
            raise(event);
        return;
    case AudioEvent::End:
        playing_ = false;
        raise(event);
        if (loop_)
            restart(0);
        return;
    case AudioEvent::Error:
        // A sound that cannot play (failed decode, no free source) leaves the element paused.
        playing_ = false;
        playPending_ = false;
        raise(event);
        return;
    default:
        break;
    }
    raise(event);
    if (event == AudioEvent::Canplay && player_ == player) {
        canPlay_ = true;
        if (autoplay_) {
            play();
        } else if (playPending_) {
            // The play asked for early starts where a seek meanwhile put it.
            playPending_ = false;
            restart(currentTime_ > 0 ? currentTime_ : 0);
            currentTime_ = 0;
        }
    }
}

void NativeAudio::load(const std::string& path)
{
    if (player_) {
        AudioEngine::destroyPlayer(player_);
        player_ = nullptr;
        playPending_ = canPlay_ = playing_ = false;
    }
    player_ = AudioEngine::createPlayer(this);
    if (!player_)
        return;
    if (volume_ >= 0)
        player_->setVolume(volume_);
    player_->setFilePath(path);
}

void NativeAudio::play()
{
    if (playing_)
        return;
    raise(AudioEvent::Play);
    if (!canPlay_ || !player_) {
        raise(AudioEvent::Waiting);
        playPending_ = true;
        return;
    }
    playing_ = true;
    player_->clearStopped();
    // Position and volume go to the player before it starts, so a streamed sound resumes
    // where it was and the first sample already has the element's volume.
    if (currentTime_ >= 0 && currentTime_ != player_->currentTime())
        player_->seek(currentTime_);
    if (currentTime_ > 0)
        currentTime_ = 0;
    if (volume_ >= 0)
        player_->setVolume(volume_);
    AudioEngine::playAudio(player_);
}

void NativeAudio::restart(float from)
{
    if (playing_ || !player_)
        return;
    playing_ = true;
    player_->clearStopped();
    if (player_->currentTime() != from)
        player_->seek(from);
    AudioEngine::playAudio(player_);
}

void NativeAudio::pause()
{
    if (!playing_) {
        // A play still waiting for the sound is called off: `play(); if (!musicOn) pause();`
        // must stay silent.
        if (playPending_) {
            playPending_ = false;
            raise(AudioEvent::Pause);
        }
        return;
    }
    playing_ = false;
    // Read before the player stops: the next play starts here.
    currentTime_ = player_ ? player_->position() : 0;
    AudioEngine::pauseAudio(player_);
    raise(AudioEvent::Pause);
}

void NativeAudio::stop()
{
    if (!playing_) {
        // Nor does a play still waiting for the sound start after a stop.
        playPending_ = false;
        return;
    }
    playing_ = false;
    AudioEngine::stopAudio(player_, false);
    setCurrentTime(0);
    currentTime_ = 0;
    raise(AudioEvent::Stop);
}

void NativeAudio::setCurrentTime(float seconds)
{
    if (std::isnan(seconds))
        seconds = 0;
    if (!player_) {
        currentTime_ = seconds;
        return;
    }
    raise(AudioEvent::Seeking);
    if (playing_)
        raise(AudioEvent::Waiting);
    player_->clearStopped();
    if (seconds >= 0 && seconds != player_->currentTime())
        player_->seek(seconds);
    else
        currentTime_ = seconds;
    // Paused, the element keeps the place: the next play starts from it.
    if (!playing_)
        currentTime_ = seconds;
    raise(AudioEvent::Seeked);
    if (playing_ && canPlay_)
        raise(AudioEvent::Canplay);
}

// Playing, the place being heard; paused, the place the next play starts from.
float NativeAudio::currentTime() const
{
    if (!player_)
        return 0;
    return playing_ ? player_->position() : currentTime_;
}

float NativeAudio::duration() const { return player_ && player_->cache() ? player_->cache()->duration() : 0; }

float NativeAudio::volume() const { return player_ ? player_->volume() : 1.0f; }

void NativeAudio::setVolume(float volume)
{
    if (std::isnan(volume))
        volume = 0;
    // Kept by the element too, so the next load's player starts at it.
    volume_ = volume < 0 ? 0 : volume;
    if (player_)
        player_->setVolume(volume_);
}

void NativeAudio::destroy()
{
    if (!player_)
        return;
    callbackObject_.clear();
    AudioEngine::destroyPlayer(player_);
    player_ = nullptr;
    playing_ = canPlay_ = playPending_ = false;
}

void NativeAudio::onLoadError() { raise(AudioEvent::Error); }

void NativeAudio::setCallbackObject(NativeObject* callbackObject) { callbackObject_.assign(callbackObject); }

void NativeAudio::onSetTimeCallback(bool listening) { timeUpdateListeners_ += listening ? 1 : -1; }

} // namespace tolvan
