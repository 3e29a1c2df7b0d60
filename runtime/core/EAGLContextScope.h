#pragma once
// Keeps the runtime's current GL context apart from the host's: every entry into runtime code
// from the toolkit (frames, touches, layout, sends) runs between enter and exit. Whatever
// context the runtime left current is current again at the next entry, and the host's context
// is current in between. Main thread only.

#include "platform/GLPlatform.h"

namespace tolvan {

class EAGLContextScope {
public:
    EAGLContextScope();

    void enterNativeContext();
    void exitNativeContext();

private:
    GLPlatform::ContextHandle otherContext_;
    GLPlatform::ContextHandle myContext_;
};

} // namespace tolvan
