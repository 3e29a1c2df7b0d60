#include "tools/testing/GLTestWindow.h"

#include "platform/GLPlatform.h"

namespace tolvan::test {

GLTestWindow::GLTestWindow(int width, int height)
{
    window.set_default_size(width, height);
    window.add(overlay);
    // The GL platform needs the toplevel's GdkWindow, which exists once it is realised.
    gtk_widget_realize(GTK_WIDGET(window.gobj()));
}

bool GLTestWindow::installGLPlatform()
{
    auto platform = GLPlatform::createWindowed(window.get_window()->gobj());
    if (!platform)
        return false;
    GLPlatform::install(std::move(platform));
    return true;
}

} // namespace tolvan::test
