#include "SoundFixtures.h"

#include "runtime/audio/AudioEngine.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tolvan::audio::testing {

bool writeTones(const std::string& path, SoundKind kind, int rate, int channels, const std::vector<double>& segments,
                double secondsEach, double amplitude)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kind == SoundKind::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                  : kind == SoundKind::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                            : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const int64_t framesEach = static_cast<int64_t>(secondsEach * rate);
    std::vector<float> frame(static_cast<size_t>(channels));
    double phase = 0;
    for (double frequency : segments) {
        for (int64_t i = 0; i < framesEach; ++i) {
            std::fill(frame.begin(), frame.end(), static_cast<float>(amplitude * std::sin(phase)));
            phase += 2 * M_PI * frequency / rate;
            sf_writef_float(file, frame.data(), 1);
        }
    }
    sf_close(file);
    return true;
}

void pumpEngine(double seconds)
{
    pumpEngineUntil([] { return false; }, seconds);
}

bool pumpEngineUntil(const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        AudioEngine::update(1.0f / 60);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return done();
}

int RecordingOwner::count(AudioEvent event) const
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

} // namespace tolvan::audio::testing
