#pragma once
// One sound file opened for decoding to signed 16-bit interleaved PCM at the file's own
// rate: WAV, Ogg Vorbis and FLAC through libsndfile, anything else (MP3, AAC in M4A) through
// GStreamer. Each stream thread opens its own, so players of one sound decode independently.
// The decoders' headers stay in the .cpp files.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/audio/GstSoundDecoder.h"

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
    // False where `frames` is only a guess (from a container's duration or a bit rate): the
    // sound may run on past it, and only decoding to the end tells its length.
    bool lengthExact() const { return lengthExact_; }

    // Frames actually decoded into `out` (room for `frames` × channels samples); 0 at the end.
    int64_t read(int16_t* out, int64_t frames);
    bool seek(int64_t frame);

private:
    SoundFile() = default;
    void* handle_ = nullptr;
    std::unique_ptr<GstSoundDecoder> gst_;
    int channels_ = 0;
    double sampleRate_ = 0;
    int64_t frames_ = 0;
    bool lengthExact_ = false;
};

} // namespace tolvan::audio
