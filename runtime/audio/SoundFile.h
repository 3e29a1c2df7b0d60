#pragma once
// One sound file opened for decoding to signed 16-bit interleaved PCM at the file's own
// rate (WAV, Ogg Vorbis, FLAC, MP3). Each stream thread opens its own, so players of one
// sound decode independently. The decoder's header stays in the .cpp.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan::audio {

class SoundFile {
public:
    // Null on failure, with the decoder's status in `status`.
    static std::unique_ptr<SoundFile> open(const std::string& path, long* status);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int channels() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    // The length the header claims; the data may end sooner.
    int64_t frames() const { return frames_; }

    // Frames actually decoded into `out` (room for `frames` × channels samples); 0 at the end.
    int64_t read(int16_t* out, int64_t frames);
    bool seek(int64_t frame);

private:
    SoundFile() = default;
    void* handle_ = nullptr;
    int channels_ = 0;
    double sampleRate_ = 0;
    int64_t frames_ = 0;
};

} // namespace tolvan::audio
