#pragma once
// Sound files written for the audio tests, and the helpers that drive the engine and read
// what it rendered back.

#include "runtime/audio/AudioPlayer.h"
#include "runtime/audio/AudioPlayerOwner.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvan::audio::testing {

// M4a is AAC in MP4, encoded by GStreamer from a WAV of the same tones. Mp3 is a VBR MP3
// without a Xing header (GStreamer's LAME encoder writes none), so only the whole stream tells
// its length.
enum class SoundKind { Wav, Flac, Ogg, M4a, Mp3 };

// Whether GStreamer has the AAC encoder and MP4 muxer that M4a fixtures need.
bool aacEncoderAvailable();
// Whether GStreamer has the LAME encoder that Mp3 fixtures need.
bool mp3EncoderAvailable();

// A segment of white noise instead of a tone. At the start of a VBR MP3 it makes the first
// frames' bit rate far higher than the rest, so that a length guessed from it is far too short.
constexpr double kNoise = -1;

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
