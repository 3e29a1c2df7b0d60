/*
 * Describes the NativeAudio element to the script engine as constant tables: methods and
 * properties feed one class description, and a registration row points at that class. The
 * templates in B adapt member functions to script calls, while setting the callback object goes
 * through a hand-written free function.
 */
#include "runtime/audio/AudioBinding.h"

#include "runtime/audio/NativeAudio.h"
#include "runtime/core/ScriptBinding.h"
#include "runtime/core/ScriptRegistry.h"

namespace tolvan {
namespace {

// Anything but an object silences the element.
void audioSetCallbackObject(NativeAudio* self, JSContextRef context, JSValueRef value)
{
    // The null test comes first so that JSValueIsObject only sees a real value; functions and
    // arrays pass as objects too.
    if (!value || !JSValueIsObject(context, value)) {
        self->setCallbackObject(nullptr);
        return;
    }
    NativeObject* handle = toNativeObject(context, value);
    self->setCallbackObject(handle);
    // Drops this function's own reference once the handle has been passed on, so the element needs
    // its own reference to keep using it.
    NativeObject::unref(handle);
}

using B = ScriptBinding<NativeAudio, "NativeAudio">;

const NativeFunctionEntry audioMethods[] = {
    B::method<"load", &NativeAudio::load>(),
    B::method<"play", &NativeAudio::play>(),
    B::method<"pause", &NativeAudio::pause>(),
    B::method<"stop", &NativeAudio::stop>(),
    B::method<"destroy", &NativeAudio::destroy>(),
    B::method<"onLoadError", &NativeAudio::onLoadError>(),
    B::method<"setCallbackObject", &audioSetCallbackObject>(),
    B::method<"onSetTimeCallback", &NativeAudio::onSetTimeCallback>(),
};

// Entries with one accessor, such as duration, paused and buffered, supply no setter.
const NativePropertyEntry audioProperties[] = {
    B::property<"duration", &NativeAudio::duration>(),
    B::property<"currentTime", &NativeAudio::currentTime, &NativeAudio::setCurrentTime>(),
    B::property<"volume", &NativeAudio::volume, &NativeAudio::setVolume>(),
    B::property<"autoplay", &NativeAudio::autoplay, &NativeAudio::setAutoplay>(),
    B::property<"loop", &NativeAudio::loop, &NativeAudio::setLoop>(),
    B::property<"paused", &NativeAudio::paused>(),
    B::property<"buffered", &NativeAudio::buffered>(),
};

const ScriptClass audioClass = {
    .name = "NativeAudio",
    .methods = audioMethods,
    .properties = audioProperties,
    .constructor = B::constructor<&NativeAudio::create>(),
};

} // namespace

const ScriptClass& audioScriptClass() { return audioClass; }

std::span<const ScriptRegistration> audioScriptRegistrations()
{
    // Static storage keeps the returned span valid after the call.
    static const ScriptRegistration rows[] = {{ScriptTarget::Native, ScriptMode::Always, &audioScriptClass()}};
    return rows;
}

} // namespace tolvan
