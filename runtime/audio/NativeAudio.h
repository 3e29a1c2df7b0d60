#pragma once
// The script audio element: at most one player at a time, the element's own settings
// (autoplay, loop, position, volume) kept across loads, and its events as method calls on
// one script callback object. Main thread only.

#include "runtime/audio/AudioPlayerOwner.h"
#include "runtime/core/NativeObject.h"
#include "runtime/core/ObjectRef.h"

#include <cstdint>
#include <string>

namespace tolvan {

class NativeAudio : public NativeObject, public audio::AudioPlayerOwner {
public:
    NativeAudio() = default;
    ~NativeAudio() override;

    static NativeAudio* create() { return new NativeAudio; }
    void ensureJsObject(JSContextRef context) override;

    void load(const std::string& path);
    void play();
    void pause();
    void stop();
    void destroy();
    void onLoadError();
    // Null holds none.
    void setCallbackObject(NativeObject* callbackObject);
    void onSetTimeCallback(bool listening);

    float duration() const;
    float currentTime() const;
    void setCurrentTime(float seconds);
    float volume() const;
    void setVolume(float volume);
    bool autoplay() const { return autoplay_; }
    void setAutoplay(bool autoplay) { autoplay_ = autoplay; }
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool paused() const { return !playing_; }
    int32_t buffered() const { return 0; }

    void dispatchAudioEvent(audio::AudioPlayer* player, audio::AudioEvent event) override;

private:
    void raise(audio::AudioEvent event);
    // Starts without "onPlay", from `from` seconds.
    void restart(float from);

    ObjectRef<NativeObject> callbackObject_;
    audio::AudioPlayer* player_ = nullptr;
    bool playPending_ = false;
    bool canPlay_ = false;
    bool autoplay_ = false;
    bool loop_ = false;
    bool playing_ = false;
    float currentTime_ = 0;
    float volume_ = -1;
    int32_t timeUpdateListeners_ = 0;
};

} // namespace tolvan
