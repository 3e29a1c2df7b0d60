#pragma once

namespace tolvan::audio {

// Starts GStreamer once per process; answers whether it could start. Sound decoding and the
// video element both use it.
bool startGStreamer();

} // namespace tolvan::audio
