#include "runtime/video/NativeVideo.h"

#include "runtime/audio/AudioEngine.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/overlay/OverlayQuad.h"
#include "runtime/video/VideoBinding.h"
#include "runtime/video/VideoLayer.h"
#include "runtime/video/VideoPipeline.h"

#include <cmath>

namespace tolvan {
namespace {

const char* const kTypeNames[] = {"canplay", "ended", "error", "waiting"};

// The list index of an event type; TypeCount for any other text.
int typeIndex(const std::string& type)
{
    for (int index = 0; index < 4; ++index) {
        if (type == kTypeNames[index])
            return index;
    }
    return 4;
}

} // namespace

NativeVideo::NativeVideo() { VideoLayer::add(this); }

NativeVideo::~NativeVideo()
{
    VideoLayer::remove(this);
    VideoLayer::retireTexture(texture_);
    for (ListenerList& list : listeners_)
        list.clear();
}

void NativeVideo::ensureJsObject(JSContextRef context) { createJsObject(context, scriptClassRef(videoScriptClass()), this); }

void NativeVideo::raise(Type type)
{
    // A copy: a listener may remove itself or load another movie.
    listeners_[type].call(0, nullptr);
}

void NativeVideo::load()
{
    // The earlier movie stops here; the next one must report itself prepared before it plays.
    pipeline_.reset();
    canPlay_ = false;
    playPending_ = false;
    playing_ = false;
    ended_ = false;
    hide(true);
    const std::string path = audio::AudioEngine::resolvePath(src_);
    if (!path.empty())
        pipeline_ = std::make_unique<video::VideoPipeline>(path);
    if (!pipeline_ || !pipeline_->valid()) {
        pipeline_.reset();
        raise(Error);
        return;
    }
    pipeline_->setVolume(volume_);
}

void NativeVideo::play()
{
    if (!pipeline_)
        return;
    if (!canPlay_) {
        playPending_ = true;
        return;
    }
    if (ended_) {
        ended_ = false;
        pipeline_->seek(0);
    }
    playing_ = true;
    shown_ = true;
    pipeline_->play();
}

void NativeVideo::pause()
{
    playPending_ = false;
    playing_ = false;
    hide(false);
    if (pipeline_)
        pipeline_->pause();
}

void NativeVideo::hide(bool dropPicture)
{
    shown_ = false;
    if (dropPicture) {
        VideoLayer::retireTexture(texture_);
        texture_ = 0;
        frameWidth_ = 0;
        frameHeight_ = 0;
    }
}

void NativeVideo::addEventListener(const std::string& type, CoreFunction* listener)
{
    const int index = typeIndex(type);
    if (index < TypeCount)
        addListener(listeners_[size_t(index)], listener, nullptr);
}

void NativeVideo::removeEventListener(const std::string& type, CoreFunction* listener)
{
    const int index = typeIndex(type);
    if (index < TypeCount)
        removeListener(listeners_[size_t(index)], listener, nullptr);
}

void NativeVideo::setVolume(float volume)
{
    volume_ = std::isnan(volume) ? 0 : std::fmin(std::fmax(volume, 0.0f), 1.0f);
    if (pipeline_)
        pipeline_->setVolume(volume_);
}

float NativeVideo::currentTime() const { return pipeline_ ? pipeline_->position() : 0; }

void NativeVideo::setCurrentTime(float seconds)
{
    if (pipeline_)
        pipeline_->seek(std::isnan(seconds) ? 0 : seconds);
}

// Known from "canplay" on, as the script hears it: the pipeline may learn it earlier on its
// own threads, and a script that reads it between load and "canplay" would then see the new
// movie's length before the movie says it is ready.
float NativeVideo::duration() const { return pipeline_ && canPlay_ ? pipeline_->duration() : 0; }

void NativeVideo::update()
{
    // Listeners may load again or drop this element's movie; each event is read afresh.
    while (pipeline_) {
        video::VideoPipeline* current = pipeline_.get();
        const video::VideoEvent event = current->poll();
        if (event == video::VideoEvent::None)
            return;
        if (event == video::VideoEvent::Prepared) {
            // A finished seek prepares again; only the first one announces the movie.
            if (canPlay_)
                continue;
            canPlay_ = true;
            raise(CanPlay);
            if (playPending_ && pipeline_.get() == current) {
                playPending_ = false;
                play();
            }
        } else if (event == video::VideoEvent::Ended) {
            // The game shows again: an intro's last picture must not stay over it.
            playing_ = false;
            ended_ = true;
            hide(false);
            raise(Ended);
        } else {
            // A failed movie is done with: its bus may hold more errors of the same failure,
            // and the element reports it once.
            playing_ = false;
            pipeline_.reset();
            hide(true);
            raise(Error);
        }
    }
}

bool NativeVideo::draw(GLContextBase& screen, OverlayQuad& quad)
{
    if (!shown_)
        return false;
    video::VideoFrame frame;
    if (pipeline_ && pipeline_->takeFrame(frame)) {
        if (!texture_ || frame.width != frameWidth_ || frame.height != frameHeight_) {
            VideoLayer::retireTexture(texture_);
            texture_ = makeOverlayTexture(frame.rgba.data(), frame.width, frame.height);
        } else {
            updateOverlayTexture(texture_, frame.rgba.data(), frame.width, frame.height);
        }
        frameWidth_ = frame.width;
        frameHeight_ = frame.height;
    }
    if (!texture_ || screen.width() <= 0 || screen.height() <= 0)
        return false;
    // Full screen, the whole picture kept in its proportions.
    const float movieAspect = float(frameWidth_) / float(frameHeight_);
    const float screenAspect = float(screen.width()) / float(screen.height());
    float width = 2;
    float height = 2;
    if (movieAspect > screenAspect)
        height = 2 * screenAspect / movieAspect;
    else
        width = 2 * movieAspect / screenAspect;
    quad.draw(screen, texture_, -width / 2, -height / 2, width, height, 1, false);
    return true;
}

} // namespace tolvan
