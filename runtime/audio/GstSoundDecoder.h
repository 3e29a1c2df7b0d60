#pragma once
// Decodes what libsndfile cannot read (AAC in MP4/M4A and the other formats GStreamer's
// decoders know) to signed 16-bit interleaved PCM at the file's own rate, pulled block by
// block from a pipeline of its own. GStreamer's headers stay in the .cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvan::audio {

class GstSoundDecoder {
public:
    // Null when GStreamer cannot open or decode the file.
    static std::unique_ptr<GstSoundDecoder> open(const std::string& path);
    ~GstSoundDecoder();
    GstSoundDecoder(const GstSoundDecoder&) = delete;
    GstSoundDecoder& operator=(const GstSoundDecoder&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // From the container's duration; the data may end sooner.
    int64_t frames() const { return frames_; }

    int64_t read(int16_t* out, int64_t frames);
    bool seek(int64_t frame);

private:
    GstSoundDecoder() = default;
    // Moves the next decoded block into `pending_`; false at the end or on an error.
    bool pullBlock();

    void* pipeline_ = nullptr;
    void* sink_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t frames_ = 0;
    std::vector<int16_t> pending_;
    size_t pendingAt_ = 0;
    bool ended_ = false;
};

} // namespace tolvan::audio
