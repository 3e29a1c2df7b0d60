#include "SoundFixtures.h"

#include "runtime/audio/AudioEngine.h"

#include <gst/gst.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <random>
#include <thread>

namespace tolvan::audio::testing {

namespace {

bool hasElements(std::initializer_list<const char*> names)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    for (const char* name : names) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

// Encodes a WAV file through `encoder`, a pipeline description between the decoded sound and
// the file.
bool encode(const std::string& wavePath, const std::string& path, const std::string& encoder)
{
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch(("filesrc name=in ! wavparse ! audioconvert ! " + encoder + " ! filesink name=out").c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(in, "location", wavePath.c_str(), nullptr);
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}

} // namespace

bool aacEncoderAvailable() { return hasElements({"avenc_aac", "mp4mux", "wavparse"}); }

bool mp3EncoderAvailable() { return hasElements({"lamemp3enc", "wavparse"}); }

bool writeTones(const std::string& path, SoundKind kind, int rate, int channels, const std::vector<double>& segments,
                double secondsEach, double amplitude)
{
    if (kind == SoundKind::M4a || kind == SoundKind::Mp3) {
        const std::string wavePath = path + ".source.wav";
        const bool m4a = kind == SoundKind::M4a;
        return (m4a ? aacEncoderAvailable() : mp3EncoderAvailable())
               && writeTones(wavePath, SoundKind::Wav, rate, channels, segments, secondsEach, amplitude)
               && encode(wavePath, path, m4a ? "avenc_aac ! mp4mux" : "lamemp3enc target=quality quality=4");
    }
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
    std::minstd_rand noise(7);
    std::uniform_real_distribution<double> spread(-1, 1);
    for (double frequency : segments) {
        for (int64_t i = 0; i < framesEach; ++i) {
            const double value = frequency == kNoise ? spread(noise) : std::sin(phase);
            std::fill(frame.begin(), frame.end(), static_cast<float>(amplitude * value));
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
