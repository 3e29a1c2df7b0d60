/*
 * Turns a sound file into a run of samples that callers read in blocks of whatever length they ask
 * for. open builds the pipeline, waits for its first block to learn the channel count and rate,
 * and sets it playing. read then copies out of pending_, calling pullBlock whenever that runs out,
 * and seek empties pending_ so that the next read starts from the new place. There is no lock, so
 * calls on one decoder must not overlap.
 */
#include "runtime/audio/GstSoundDecoder.h"

#include "runtime/audio/GStreamerStart.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace tolvan::audio {
namespace {

// Long enough for a slow machine to preroll, short enough that a stuck file cannot hang a load.
constexpr GstClockTime kWait = 10 * GST_SECOND;

// A file the decoders reject posts an error while the state change still waits; the bus
// answers at once either way.
bool waitPrerolled(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kWait, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    // End of stream before preroll, an error and a timeout (a null message) all count as failure.
    const bool prerolled = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    return prerolled;
}

} // namespace

std::unique_ptr<GstSoundDecoder> GstSoundDecoder::open(const std::string& path)
{
    if (!startGStreamer())
        return nullptr;
    // The description is fixed text; the path only ever reaches the source's property.
    GError* error = nullptr;
    // sync=false hands blocks over without waiting for their playing time; max-buffers=8 holds
    // decoding back once eight wait.
    GstElement* pipeline = gst_parse_launch("filesrc name=src ! decodebin ! audioconvert ! "
                                            "audio/x-raw,format=S16LE,layout=interleaved ! "
                                            "appsink name=sink sync=false max-buffers=8",
                                            &error);
    if (!pipeline) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    // Owns the pipeline from here on, so each early return below releases it through the
    // destructor.
    std::unique_ptr<GstSoundDecoder> decoder(new GstSoundDecoder);
    decoder->pipeline_ = pipeline;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(source, "location", path.c_str(), nullptr);
    gst_object_unref(source);
    decoder->sink_ = gst_bin_get_by_name(GST_BIN(pipeline), "sink");

    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !waitPrerolled(pipeline))
        return nullptr;
    GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(decoder->sink_), kWait);
    if (!preroll)
        return nullptr;
    // The pipeline's text leaves rate and channels open, so they are taken from what was
    // negotiated.
    const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(preroll), 0);
    gst_structure_get_int(format, "channels", &decoder->channels_);
    gst_structure_get_int(format, "rate", &decoder->sampleRate_);
    gst_sample_unref(preroll);
    gint64 duration = 0;
    // 2.5 s at 44100 Hz gives 110250 frames; with no known duration frames_ stays 0.
    if (decoder->sampleRate_ > 0 && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        decoder->frames_ = gst_util_uint64_scale(static_cast<guint64>(duration), decoder->sampleRate_, GST_SECOND);
    if (decoder->channels_ < 1 || decoder->sampleRate_ < 1)
        return nullptr;
    // The prerolled block is also the first one pulled once playing.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    return decoder;
}

GstSoundDecoder::~GstSoundDecoder()
{
    // The pipeline's streaming threads must stop before the last references go.
    if (pipeline_)
        gst_element_set_state(GST_ELEMENT(pipeline_), GST_STATE_NULL);
    if (sink_)
        gst_object_unref(sink_);
    if (pipeline_)
        gst_object_unref(pipeline_);
}

bool GstSoundDecoder::pullBlock()
{
    if (ended_)
        return false;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), kWait);
    // End, error and a ten-second wait without data look alike here; ended_ holds until a seek.
    if (!sample) {
        ended_ = true;
        return false;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        // True with nothing pending: read comes round again and pulls the next block.
        return true;
    }
    pending_.assign(reinterpret_cast<const int16_t*>(map.data),
                    reinterpret_cast<const int16_t*>(map.data) + map.size / sizeof(int16_t));
    pendingAt_ = 0;
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    return true;
}

int64_t GstSoundDecoder::read(int16_t* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames) {
        if (pendingAt_ >= pending_.size() && !pullBlock())
            break;
        // Counted in samples: 4410 stereo frames want 8820; with 4096 pending, 2048 frames are
        // copied and the loop pulls more.
        size_t wanted = static_cast<size_t>(frames - done) * static_cast<size_t>(channels_);
        size_t take = std::min(wanted, pending_.size() - pendingAt_);
        take -= take % static_cast<size_t>(channels_);
        // Less than one whole frame is left: drop it, or the loop would never advance.
        if (take == 0) {
            pendingAt_ = pending_.size();
            continue;
        }
        std::memcpy(out + done * channels_, pending_.data() + pendingAt_, take * sizeof(int16_t));
        pendingAt_ += take;
        done += static_cast<int64_t>(take) / channels_;
    }
    return done;
}

bool GstSoundDecoder::seek(int64_t frame)
{
    pending_.clear();
    pendingAt_ = 0;
    ended_ = false;
    // Frame 66150 at 44100 Hz becomes 1.5 s; a negative frame goes to the start.
    GstClockTime at = gst_util_uint64_scale(static_cast<guint64>(std::max<int64_t>(frame, 0)), GST_SECOND, sampleRate_);
    return gst_element_seek_simple(GST_ELEMENT(pipeline_), GST_FORMAT_TIME,
                                   static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at);
}

} // namespace tolvan::audio
