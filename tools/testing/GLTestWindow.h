#pragma once
// A real toplevel for the game view under X: realised at the given default size, with an
// overlay where the view goes, and the windowed GL platform made from it.

#include <gtkmm.h>

namespace tolvan::test {

class GLTestWindow {
public:
    GLTestWindow(int width, int height);

    // Installs the windowed GL platform made from this window; false when none can be made.
    // The test uninstalls it (GLPlatform::uninstall) once the runtime is torn down.
    bool installGLPlatform();

    Gtk::Window window;
    Gtk::Overlay overlay;
};

} // namespace tolvan::test
