#pragma once
// Sound files written for the audio tests, and the helpers that drive the engine and read
// what it rendered back.

#include "runtime/audio/AudioPlayer.h"
#include "runtime/audio/AudioPlayerOwner.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvan::audio::testing {

// M4a is AAC in MP4, encoded by GStreamer from a WAV of the same tones.
enum class SoundKind { Wav, Flac, Ogg, M4a };

// Whether GStreamer has the AAC encoder and MP4 muxer that M4a fixtures need.
bool aacEncoderAvailable();

// Sine tones of `segments` frequencies one after the other, each `secondsEach` long.
bool writeTones(const std::string& path, SoundKind kind, int rate, int channels, const std::vector<double>& segments,
                double secondsEach, double amplitude = 0.5);

// Runs engine updates at about 60 Hz for `seconds` of wall time.
void pumpEngine(double seconds);
// Runs engine updates until `done` or `seconds` passed; true when done.
bool pumpEngineUntil(const std::function<bool()>& done, double seconds);

// An element stand-in that records its events; `react` runs after each one.
struct RecordingOwner : AudioPlayerOwner {
    std::vector<AudioEvent> events;
    std::function<void(AudioPlayer*, AudioEvent)> react;
    void dispatchAudioEvent(AudioPlayer* player, AudioEvent event) override
    {
        events.push_back(event);
        if (react)
            react(player, event);
    }
    int count(AudioEvent event) const;
};

} // namespace tolvan::audio::testing
