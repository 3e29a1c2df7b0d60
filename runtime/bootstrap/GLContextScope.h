#pragma once
// Keeps the runtime's current GL context apart from the host's: every entry into runtime code
// from the toolkit (frames, touches, layout, sends) runs while an `Entry` lives. Whatever
// context the runtime left current is current again at the next entry, and the host's context
// is current in between. Main thread only.

#include "platform/GLPlatform.h"

namespace tolvan {

class GLContextScope {
public:
    GLContextScope();
    GLContextScope(const GLContextScope&) = delete;
    GLContextScope& operator=(const GLContextScope&) = delete;

    // Runtime code runs inside: the runtime's context on construction, the host's back at the end.
    class Entry {
    public:
        explicit Entry(GLContextScope& scope) : scope_(scope) { scope_.enter(); }
        ~Entry() { scope_.exit(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        GLContextScope& scope_;
    };

    // The two halves, for hooks that must leave the runtime's context around a call out to the
    // host (exit first, enter after); everything else uses an Entry.
    void enter();
    void exit();

private:
    GLPlatform::ContextHandle otherContext_;
    GLPlatform::ContextHandle myContext_;
};

} // namespace tolvan
