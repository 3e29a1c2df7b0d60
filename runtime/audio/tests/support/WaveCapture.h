#pragma once
// Renders the engine into a WAV file through OpenAL's wave-writer back end (no sound card)
// and reads the captured samples back. Construct before the engine opens its device.

#include <string>
#include <vector>

namespace tolvan::audio::testing {

class WaveCapture {
public:
    explicit WaveCapture(const std::string& folder);

    // The first channel of the capture, as samples in [-1, 1]; call after the engine's end.
    std::vector<float> read() const;
    int rate() const { return rate_; }

    // Frequency by zero crossings and RMS level over [from, to) seconds.
    static double frequency(const std::vector<float>& samples, int rate, double from, double to);
    // The capture as it was heard: its silent stretches of 10 ms or more (as heardSeconds
    // counts them) taken out. The wave writer renders the time its thread lost at once when
    // it runs again, faster than any device plays, so on a loaded machine a stream queued for
    // a device's pace runs dry in the capture alone; what it plays, and at which pitch, is
    // read from the sound with those gaps closed.
    static std::vector<float> heard(const std::vector<float>& samples, int rate);
    // The longest silent stretch (10 ms or more, as above) that begins in [from, to), in
    // seconds; 0 when none does.
    static double longestGap(const std::vector<float>& samples, int rate, double from, double to);
    static double level(const std::vector<float>& samples, int rate, double from, double to);
    // Seconds in which the signal is above a small threshold, counted in 10 ms windows.
    static double soundingSeconds(const std::vector<float>& samples, int rate);
    // Seconds of sound to the sample: the whole capture less its silent stretches (no sample
    // off zero by more than its last bit) of 10 ms or more. Unlike the windows above, a gap
    // costs no part of a window on either side.
    static double heardSeconds(const std::vector<float>& samples, int rate);
    // The first time at or after `from` where a 10 ms window sounds; -1 when none.
    static double firstSound(const std::vector<float>& samples, int rate, double from);
    // The end of the last 10 ms window that sounds; -1 when none.
    static double lastSound(const std::vector<float>& samples, int rate);
    // Seconds in which a tone of `hz` (within 5 %) sounds, counted in 50 ms windows: what was
    // heard of it, wherever the mixer placed it and whatever silence came between.
    static double toneSeconds(const std::vector<float>& samples, int rate, double hz);

private:
    std::string wavePath_;
    mutable int rate_ = 44100;
};

} // namespace tolvan::audio::testing
