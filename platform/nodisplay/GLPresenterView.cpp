// Without a display there is no window to put a view in: the game view is never made (the
// runtime reads the headless size instead). A view made anyway shows nothing, has no size and
// never ticks.
#include "platform/GLPresenterView.h"

namespace tolvan {

class GLPresenterView::Area {};

GLPresenterView::GLPresenterView() = default;
GLPresenterView::~GLPresenterView() = default;

int GLPresenterView::widthPoints() const { return 0; }
int GLPresenterView::heightPoints() const { return 0; }
int GLPresenterView::scaleFactor() const { return 1; }
void GLPresenterView::setTransparent(bool) {}
void GLPresenterView::setSizeHandler(SizeHandler) {}
void GLPresenterView::setTouchHandler(TouchHandler) {}
void GLPresenterView::setKeyHandler(KeyHandler) {}
void GLPresenterView::presentTexture(uint32_t, int32_t, int32_t, void*) {}
bool GLPresenterView::usesTexture(uint32_t) const { return false; }
uint32_t GLPresenterView::presentedTexture() const { return 0; }
int GLPresenterView::renderedFrames() const { return 0; }
unsigned GLPresenterView::addTickHandler(TickHandler) { return 0; }
void GLPresenterView::removeTickHandler(unsigned) {}

} // namespace tolvan
