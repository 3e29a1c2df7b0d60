#include "runtime/video/VideoPipeline.h"

#include "base/RuntimeLog.h"
#include "runtime/audio/GStreamerStart.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>

namespace tolvan::video {

VideoPipeline::VideoPipeline(const std::string& filePath)
{
    if (!audio::startGStreamer())
        return;
    gchar* uri = gst_filename_to_uri(filePath.c_str(), nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* silence = gst_element_factory_make("fakesink", nullptr);
    if (!uri || !playbin || !sink || !silence) {
        g_free(uri);
        for (GstElement* element : {playbin, sink, silence}) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        return;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    // Only the newest picture matters to a frame; older ones are dropped, not queued. The end
    // is reported whether or not anyone took the last pictures (a movie nobody draws ends too).
    g_object_set(sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(caps);
    // The sound goes through its own sink, so its volume is this movie's alone. Without an
    // audio device the movie still plays, in time with the clock.
    if (GstElement* audio = gst_element_factory_make("autoaudiosink", nullptr)) {
        gst_object_unref(gst_object_ref_sink(silence));
        silence = audio;
    }
    g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", silence, nullptr);
    g_free(uri);
    playbin_ = playbin;
    sink_ = GST_ELEMENT(gst_object_ref(sink));
    // Prepared before it plays: the first frame is decoded while paused.
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

VideoPipeline::~VideoPipeline()
{
    if (!playbin_)
        return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(sink_);
    gst_object_unref(playbin_);
}

void VideoPipeline::play()
{
    if (playbin_)
        gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

void VideoPipeline::pause()
{
    if (playbin_)
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

float VideoPipeline::duration() const
{
    gint64 value = 0;
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &value) || value < 0)
        return 0;
    return float(double(value) / GST_SECOND);
}

float VideoPipeline::position() const
{
    gint64 value = 0;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &value) || value < 0)
        return 0;
    return float(double(value) / GST_SECOND);
}

void VideoPipeline::seek(float seconds)
{
    if (!playbin_)
        return;
    const gint64 to = gint64(double(std::max(seconds, 0.0f)) * GST_SECOND);
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), to);
}

void VideoPipeline::setVolume(float volume)
{
    if (playbin_)
        g_object_set(playbin_, "volume", double(std::clamp(volume, 0.0f, 1.0f)), nullptr);
}

VideoEvent VideoPipeline::poll()
{
    if (!playbin_)
        return VideoEvent::None;
    GstBus* bus = gst_element_get_bus(playbin_);
    VideoEvent event = VideoEvent::None;
    while (event == VideoEvent::None) {
        GstMessage* message = gst_bus_pop_filtered(
            bus, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message)
            break;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            runtimeLog(LogLevel::Error, "Video failed: %s", error ? error->message : "unknown error");
            g_clear_error(&error);
            event = VideoEvent::Failed;
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            event = VideoEvent::Ended;
        } else if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_)) {
            event = VideoEvent::Prepared;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return event;
}

bool VideoPipeline::takeFrame(VideoFrame& frame)
{
    if (!sink_)
        return false;
    GstSample* newest = nullptr;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 0)) {
        if (newest)
            gst_sample_unref(newest);
        newest = sample;
    }
    if (!newest)
        return false;
    bool taken = false;
    int width = 0;
    int height = 0;
    GstCaps* caps = gst_sample_get_caps(newest);
    const GstStructure* shape = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    GstBuffer* buffer = gst_sample_get_buffer(newest);
    GstMapInfo map;
    if (buffer && shape && gst_structure_get_int(shape, "width", &width) && gst_structure_get_int(shape, "height", &height)
        && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // RGBA rows are whole 32-bit words, so they lie without padding.
        const size_t size = size_t(width) * size_t(height) * 4;
        if (map.size >= size) {
            frame.rgba.assign(map.data, map.data + size);
            frame.width = width;
            frame.height = height;
            taken = true;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(newest);
    return taken;
}

} // namespace tolvan::video
