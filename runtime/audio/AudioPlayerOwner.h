#pragma once
// What a player reports to: the script audio element that owns it.

namespace tolvan::audio {

class AudioPlayer;

// The element's events, in the order of the element's event table.
enum class AudioEvent : int {
    Canplay = 0,
    End = 1,
    Error = 2,
    TimeUpdate = 3,
    Play = 4,
    Pause = 5,
    Stop = 6,
    Waiting = 7,
    Seeking = 8,
    Seeked = 9,
};

class AudioPlayerOwner {
public:
    virtual ~AudioPlayerOwner() = default;
    // Main thread; `player` may already have been replaced by the element.
    virtual void dispatchAudioEvent(AudioPlayer* player, AudioEvent event) = 0;
};

} // namespace tolvan::audio
