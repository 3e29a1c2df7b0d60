#pragma once
// The native end of the mini-game layer's runtime objects: the messages "RTObjCreate",
// "RTObjMsg" and "RTObjDestroy" of the scripts. A host serves an object type by registering
// an external-interface handler under the type's name (a host operation such as "Login@", or
// "BannerAd"): each create, message and destroy of an object of that type reaches that
// handler as the layer sent it, and the host answers through "RTObjMsg" into the scripts. A
// type that no handler serves is answered at once, so that no script waits for an answer
// that never comes: a host operation ("...@") fails with "<name>:fail not supported", any
// other object hears "_error" when it is made and when it is asked to load or show.
// The launch installs it in mini-game mode unless the host handles those three messages
// itself. Main thread only.

#include <cstdint>
#include <string>

namespace tolvan {

class RuntimeObjectHost {
public:
    // Registers the three handlers, each one only where the host has none of that name.
    static void install();

    // The "RTObjMsg" value that answers a create (`cmd` empty) or a message of an object
    // whose type no handler serves; empty when nothing is due.
    static std::string unsupportedAnswer(const std::string& type, int64_t object, const std::string& cmd);
};

} // namespace tolvan
