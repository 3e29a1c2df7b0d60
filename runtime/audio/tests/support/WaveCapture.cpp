#include "WaveCapture.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tolvan::audio::testing {
namespace {

constexpr double kWindow = 0.01;
constexpr double kSilence = 0.01;

uint32_t le32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[3])) << 24;
}

uint16_t le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

} // namespace

WaveCapture::WaveCapture(const std::string& folder) : wavePath_(folder + "/capture.wav")
{
    std::string config = folder + "/alsoft.conf";
    std::ofstream out(config);
    out << "drivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=int16\ndither=false\noutput-limiter=false\n[wave]\nfile=" << wavePath_ << "\n";
    out.close();
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
}

std::vector<float> WaveCapture::read() const
{
    std::ifstream in(wavePath_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0)
        return samples;
    int channels = 0, bits = 0, tag = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const char* chunk = bytes.data() + at;
        uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            tag = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate_ = static_cast<int>(le32(chunk + 12));
            bits = le16(chunk + 22);
            if (tag == 0xFFFE && size >= 40)
                tag = le16(chunk + 32);
        } else if (std::memcmp(chunk, "data", 4) == 0 && channels > 0) {
            // The size stays unwritten until the device closes; read to the end of the file.
            const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
            for (size_t p = at + 8; p + frameBytes <= bytes.size(); p += frameBytes) {
                if (tag == 3 && bits == 32) {
                    float value;
                    std::memcpy(&value, bytes.data() + p, 4);
                    samples.push_back(value);
                } else if (bits == 16) {
                    samples.push_back(static_cast<int16_t>(le16(bytes.data() + p)) / 32768.0f);
                }
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

double WaveCapture::frequency(const std::vector<float>& samples, int rate, double from, double to)
{
    size_t begin = static_cast<size_t>(from * rate), end = std::min(samples.size(), static_cast<size_t>(to * rate));
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    return end > begin ? crossings / 2.0 / (static_cast<double>(end - begin) / rate) : 0;
}

std::vector<float> WaveCapture::heard(const std::vector<float>& samples, int rate)
{
    const size_t gap = static_cast<size_t>(kWindow * rate);
    std::vector<float> kept;
    kept.reserve(samples.size());
    // A quiet run is kept once it turns out shorter than a gap (part of the sound).
    size_t quietFrom = 0;
    size_t quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= 1.0f / 32768) {
            if (quiet++ == 0)
                quietFrom = i;
            continue;
        }
        if (quiet > 0 && quiet < gap)
            kept.insert(kept.end(), samples.begin() + static_cast<std::ptrdiff_t>(quietFrom),
                        samples.begin() + static_cast<std::ptrdiff_t>(i));
        quiet = 0;
        kept.push_back(samples[i]);
    }
    return kept;
}

double WaveCapture::longestGap(const std::vector<float>& samples, int rate, double from, double to)
{
    const size_t gap = static_cast<size_t>(kWindow * rate);
    const size_t begin = static_cast<size_t>(std::max(0.0, from) * rate);
    const size_t end = std::min(samples.size(), static_cast<size_t>(std::max(0.0, to) * rate));
    size_t longest = 0;
    for (size_t i = begin; i < end;) {
        size_t run = 0;
        while (i + run < samples.size() && std::abs(samples[i + run]) <= 1.0f / 32768)
            ++run;
        if (run >= gap)
            longest = std::max(longest, run);
        i += run > 0 ? run : 1;
    }
    return static_cast<double>(longest) / rate;
}

double WaveCapture::level(const std::vector<float>& samples, int rate, double from, double to)
{
    size_t begin = static_cast<size_t>(from * rate), end = std::min(samples.size(), static_cast<size_t>(to * rate));
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

double WaveCapture::soundingSeconds(const std::vector<float>& samples, int rate)
{
    double total = 0;
    for (double t = 0; (t + kWindow) * rate <= samples.size(); t += kWindow) {
        if (level(samples, rate, t, t + kWindow) > kSilence)
            total += kWindow;
    }
    return total;
}

double WaveCapture::heardSeconds(const std::vector<float>& samples, int rate)
{
    const size_t gap = static_cast<size_t>(kWindow * rate);
    size_t silent = 0, quiet = 0;
    for (float sample : samples) {
        if (std::abs(sample) <= 1.0f / 32768) {
            ++quiet;
            continue;
        }
        if (quiet >= gap)
            silent += quiet;
        quiet = 0;
    }
    if (quiet >= gap)
        silent += quiet;
    return static_cast<double>(samples.size() - silent) / rate;
}

double WaveCapture::toneSeconds(const std::vector<float>& samples, int rate, double hz)
{
    constexpr double window = 0.05;
    double total = 0;
    for (double t = 0; (t + window) * rate <= samples.size(); t += window) {
        if (level(samples, rate, t, t + window) > kSilence && std::abs(frequency(samples, rate, t, t + window) - hz) < hz * 0.05)
            total += window;
    }
    return total;
}

double WaveCapture::firstSound(const std::vector<float>& samples, int rate, double from)
{
    for (double t = from; (t + kWindow) * rate <= samples.size(); t += kWindow) {
        if (level(samples, rate, t, t + kWindow) > kSilence)
            return t;
    }
    return -1;
}

double WaveCapture::lastSound(const std::vector<float>& samples, int rate)
{
    double last = -1;
    for (double t = 0; (t + kWindow) * rate <= samples.size(); t += kWindow) {
        if (level(samples, rate, t, t + kWindow) > kSilence)
            last = t + kWindow;
    }
    return last;
}

} // namespace tolvan::audio::testing
