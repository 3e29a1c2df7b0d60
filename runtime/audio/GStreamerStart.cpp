/*
 * The first call initialises the library; later and concurrent callers get that same stored
 * result, even failure.
 */
#include "runtime/audio/GStreamerStart.h"

#include <gst/gst.h>

#include <mutex>

namespace tolvan::audio {

bool startGStreamer()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = gst_init_check(nullptr, nullptr, nullptr); });
    return ready;
}

} // namespace tolvan::audio
