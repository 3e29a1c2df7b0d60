#pragma once
// The script video element: one local movie file, decoded into frames that the runtime draws
// full screen over the game, with script listeners for "canplay", "ended", "error" and
// "waiting". Main thread only.

#include "runtime/core/ListenerList.h"
#include "runtime/core/NativeObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class CoreFunction;
class GLContextBase;
class OverlayQuad;

namespace video {
class VideoPipeline;
}

class NativeVideo : public NativeObject {
public:
    NativeVideo();
    ~NativeVideo() override;

    static NativeVideo* create() { return new NativeVideo; }
    void ensureJsObject(JSContextRef context) override;

    // Prepares `src`; a path outside the game's folders or a file that cannot be decoded
    // raises "error".
    void load();
    // Plays once prepared; asked earlier, it plays when "canplay" comes. A movie that ended
    // plays again from its start.
    void play();
    // Also takes the picture off the screen until the next play.
    void pause();
    void addEventListener(const std::string& type, CoreFunction* listener);
    void removeEventListener(const std::string& type, CoreFunction* listener);

    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t height() const { return height_; }
    void setHeight(int32_t height) { height_ = height; }
    int32_t videoWidth() const { return frameWidth_; }
    int32_t videoHeight() const { return frameHeight_; }
    float volume() const { return volume_; }
    void setVolume(float volume);
    float currentTime() const;
    void setCurrentTime(float seconds);
    float duration() const;
    const std::string& src() const { return src_; }
    void setSrc(const std::string& src) { src_ = src; }

    // Raises what the movie reported since the last frame.
    void update();
    // Draws the newest frame over the screen; false when there is nothing to show: only a
    // movie that plays (or holds its picture for a play under way) shows one.
    bool draw(GLContextBase& screen, OverlayQuad& quad);

private:
    enum Type { CanPlay, Ended, Error, Waiting, TypeCount };
    void raise(Type type);
    // The picture leaves the screen; a new movie also drops the old one's texture.
    void hide(bool dropPicture);

    std::array<ListenerList, TypeCount> listeners_;
    std::unique_ptr<video::VideoPipeline> pipeline_;
    std::string src_;
    bool canPlay_ = false;
    bool playPending_ = false;
    bool playing_ = false;
    // Set by a play, cleared by a pause, the end, a failure and a new load.
    bool shown_ = false;
    bool ended_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float volume_ = 1;
    uint32_t texture_ = 0;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
};

} // namespace tolvan
