#include "runtime/video/VideoBinding.h"

#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"
#include "runtime/video/NativeVideo.h"

namespace tolvan {
namespace {

using B = ScriptBinding<NativeVideo, "NativeVideo">;

const NativeFunctionEntry videoMethods[] = {
    B::method<"load", &NativeVideo::load>(),
    B::method<"play", &NativeVideo::play>(),
    B::method<"pause", &NativeVideo::pause>(),
    B::method<"addEventListener", &NativeVideo::addEventListener>(),
    B::method<"removeEventListener", &NativeVideo::removeEventListener>(),
};

const NativePropertyEntry videoProperties[] = {
    B::property<"width", &NativeVideo::width, &NativeVideo::setWidth>(),
    B::property<"height", &NativeVideo::height, &NativeVideo::setHeight>(),
    B::property<"volume", &NativeVideo::volume, &NativeVideo::setVolume>(),
    B::property<"currentTime", &NativeVideo::currentTime, &NativeVideo::setCurrentTime>(),
    B::property<"duration", &NativeVideo::duration>(),
    B::property<"src", &NativeVideo::src, &NativeVideo::setSrc>(),
    B::property<"videoWidth", &NativeVideo::videoWidth>(),
    B::property<"videoHeight", &NativeVideo::videoHeight>(),
};

const ScriptClass videoClass = {
    .name = "NativeVideo",
    .methods = videoMethods,
    .properties = videoProperties,
    .constructor = B::constructor<&NativeVideo::create>(),
};

} // namespace

const ScriptClass& videoScriptClass() { return videoClass; }

std::span<const ScriptRegistration> videoScriptRegistrations()
{
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, &videoScriptClass()}};
    return rows;
}

} // namespace tolvan
