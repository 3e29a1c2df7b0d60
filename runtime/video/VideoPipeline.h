#pragma once
// One movie file decoded by GStreamer: a playbin whose pictures arrive as RGBA frames on an
// app sink and whose sound plays at this movie's own volume. Made prerolling (prepared, not
// playing); its bus is read without waiting. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct _GstElement;

namespace tolvan::video {

enum class VideoEvent { None, Prepared, Ended, Failed };

// One decoded picture, rows top-down.
struct VideoFrame {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
};

class VideoPipeline {
public:
    // `filePath` is a resolved local file.
    explicit VideoPipeline(const std::string& filePath);
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    bool valid() const { return playbin_ != nullptr; }
    void play();
    void pause();
    // Seconds; 0 while unknown.
    float duration() const;
    float position() const;
    void seek(float seconds);
    // Linear, 0 to 1; only this movie's sound.
    void setVolume(float volume);
    // The next message that matters, or None.
    VideoEvent poll();
    // The newest frame since the last call into `frame`; false when none came.
    bool takeFrame(VideoFrame& frame);

private:
    _GstElement* playbin_ = nullptr;
    _GstElement* sink_ = nullptr;
};

} // namespace tolvan::video
