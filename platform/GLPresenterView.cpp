/*
 * Draws the last texture handed to presentTexture as one quad over a GTK GL area, and turns touch
 * and mouse events into one stream of touches. The nested Area holds the GL program and the vertex
 * buffer, which live from realize to unrealize; the outer class only forwards to it.
 * presentTexture stores a texture name and queues a render, and the drawing itself follows later
 * in on_render. Input runs the other way: each event handler picks a phase and passes it through
 * send to the one touch handler.
 */
#include "platform/GLPresenterView.h"

#include <epoxy/gl.h>
#include <gtkmm.h>

namespace tolvan {
namespace {

const char* const kVertexShader =
    "attribute vec2 a_position; attribute vec2 a_coord; varying vec2 v_coord;"
    " void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_coord = a_coord; }";
// u_swap is 0 or 1, so mix picks one of the two orders and never blends them. With 1, red (1, 0,
// 0, 1) goes out as (0, 0, 1, 1), which a swapping read-back turns into red again.
const char* const kFragmentShader =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D u_texture; uniform float u_swap;"
    " void main() { vec4 c = texture2D(u_texture, v_coord); gl_FragColor = mix(c, c.bgra, u_swap); }";

// x, y, u, v: the whole texture over the whole area, same orientation (both origins are
// bottom-left in GL).
const GLfloat kQuad[] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};

// A shader that does not compile is deleted here and 0 returned, so the caller has nothing to free
// for it.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

class GLPresenterView::Area : public Gtk::GLArea {
public:
    Area()
    {
        set_use_es(true);
        set_required_version(2, 0);
        set_has_alpha(false);
        set_auto_render(true);
        set_hexpand(true);
        set_vexpand(true);
        // BUTTON1_MOTION_MASK asks for motion only while button 1 is held, so plain hovering sends
        // no events.
        add_events(Gdk::TOUCH_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
        signal_touch_event().connect(sigc::mem_fun(*this, &Area::onTouch), false);
        signal_grab_broken_event().connect(sigc::mem_fun(*this, &Area::onGrabBroken), false);
    }

    SizeHandler sizeHandler;
    TouchHandler touchHandler;
    uint32_t texture = 0;
    int rendered = 0;

protected:
    void on_realize() override
    {
        // The base class creates the GL context, so it has to run before make_current.
        Gtk::GLArea::on_realize();
        make_current();
        if (has_error())
            return;
        GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vertex && fragment) {
            program_ = glCreateProgram();
            glAttachShader(program_, vertex);
            glAttachShader(program_, fragment);
            // Attribute locations take effect at linking, so they are bound before it; on_render
            // relies on the numbers 0 and 1.
            glBindAttribLocation(program_, 0, "a_position");
            glBindAttribLocation(program_, 1, "a_coord");
            glLinkProgram(program_);
            GLint linked = 0;
            glGetProgramiv(program_, GL_LINK_STATUS, &linked);
            if (!linked) {
                glDeleteProgram(program_);
                program_ = 0;
            }
        }
        // A shader attached to a program is only marked here and goes away with the program. This
        // also frees the one that compiled when the other did not.
        if (vertex)
            glDeleteShader(vertex);
        if (fragment)
            glDeleteShader(fragment);
        glGenBuffers(1, &quad_);
        glBindBuffer(GL_ARRAY_BUFFER, quad_);
        glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
        // The probe draws through GDK, which may leave another context current; the area's own is
        // made current again afterwards.
        swapRedBlue_ = readBackSwapsRedBlue();
        make_current();
    }

    // GTK 3 copies a GL area's pixels to the window through a read-back that, with OpenGL ES
    // contexts, can leave red and blue swapped. Find out once by sending one red texel through
    // the same read-back, and undo the swap in the shader when it happens.
    bool readBackSwapsRedBlue()
    {
        if (!get_context() || !get_context()->get_use_es())
            return false;
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glBindTexture(GL_TEXTURE_2D, probe);
        const GLubyte red[4] = {255, 0, 0, 255};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
        // The default minifying filter needs mipmaps. With level 0 alone the texture would be
        // incomplete and would not sample as red.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        gdk_cairo_draw_from_gl(cr, get_window()->gobj(), int(probe), GL_TEXTURE, 1, 0, 0, 1, 1);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // An ARGB32 pixel is one 32-bit word in native byte order, with red in bits 16 to 23 and
        // blue in bits 0 to 7. Unswapped red reads 0xFFFF0000 (r 255, b 0, false); swapped it
        // reads 0xFF0000FF (r 0, b 255, true).
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
        make_current();
        glDeleteTextures(1, &probe);
        const uint32_t r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
        return b > 128 && r < 128;
    }

    void on_unrealize() override
    {
        // The GL objects are deleted while their context still exists, so the base class's
        // unrealize comes last.
        make_current();
        if (!has_error()) {
            if (program_)
                glDeleteProgram(program_);
            if (quad_)
                glDeleteBuffers(1, &quad_);
        }
        // Cleared even when the context had an error, so a widget realized again does not start
        // with stale names.
        program_ = 0;
        quad_ = 0;
        Gtk::GLArea::on_unrealize();
    }

    bool on_render(const Glib::RefPtr<Gdk::GLContext>&) override
    {
        const int scale = get_scale_factor();
        // The allocation is in points and the viewport in pixels: 400 x 300 points at scale 2 give
        // 800 x 600.
        glViewport(0, 0, get_allocated_width() * scale, get_allocated_height() * scale);
        // A scissor box left enabled would also cut the clear below.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // glIsTexture is false for a name whose texture has been deleted, so a frame freed after
        // it was presented leaves the area black.
        if (texture && program_ && glIsTexture(texture)) {
            glUseProgram(program_);
            glUniform1f(glGetUniformLocation(program_, "u_swap"), swapRedBlue_ ? 1.0f : 0.0f);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindBuffer(GL_ARRAY_BUFFER, quad_);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            // With a buffer bound the last arguments are byte offsets into it. A vertex is four
            // floats, 16 bytes: the position at 0, the texture coordinates at 8.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        ++rendered;
        return true;
    }

    void on_size_allocate(Gtk::Allocation& allocation) override
    {
        // The base class stores the new allocation first, so a handler that asks for the view's
        // size gets the new one.
        Gtk::GLArea::on_size_allocate(allocation);
        if (sizeHandler)
            sizeHandler();
    }

    bool onTouch(GdkEventTouch* event)
    {
        TouchPhase phase;
        switch (event->type) {
        case GDK_TOUCH_BEGIN: phase = TouchPhase::Began; break;
        case GDK_TOUCH_UPDATE: phase = TouchPhase::Moved; break;
        case GDK_TOUCH_END: phase = TouchPhase::Ended; break;
        case GDK_TOUCH_CANCEL: phase = TouchPhase::Cancelled; break;
        default: return false;
        }
        send(phase, reinterpret_cast<uintptr_t>(event->sequence), event->x, event->y);
        return true;
    }

    bool on_button_press_event(GdkEventButton* event) override
    {
        // Emulated presses of touch screens arrive as touches already.
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS || isEmulated(reinterpret_cast<GdkEvent*>(event)))
            return false;
        // A double click also sends a GDK_2BUTTON_PRESS after its second plain press; the type
        // test above drops it, so each press begins one touch.
        mouseDown_ = true;
        send(TouchPhase::Began, kMouseTouchId, event->x, event->y);
        return true;
    }

    bool on_motion_notify_event(GdkEventMotion* event) override
    {
        if (!mouseDown_ || isEmulated(reinterpret_cast<GdkEvent*>(event)))
            return false;
        send(TouchPhase::Moved, kMouseTouchId, event->x, event->y);
        return true;
    }

    bool on_button_release_event(GdkEventButton* event) override
    {
        // After a broken grab mouseDown_ is already false, so a late release does not send Ended
        // for a touch that was cancelled.
        if (event->button != 1 || !mouseDown_)
            return false;
        mouseDown_ = false;
        send(TouchPhase::Ended, kMouseTouchId, event->x, event->y);
        return true;
    }

    // Losing the grab means the release may never arrive, so the mouse's touch is ended as
    // cancelled. The event has no position, hence the remembered one.
    bool onGrabBroken(GdkEventGrabBroken*)
    {
        if (mouseDown_) {
            mouseDown_ = false;
            send(TouchPhase::Cancelled, kMouseTouchId, lastX_, lastY_);
        }
        return false;
    }

private:
    // Touch sequences are pointers, so this small number never collides with one.
    static constexpr uintptr_t kMouseTouchId = 1;

    static bool isEmulated(GdkEvent* event) { return gdk_event_get_pointer_emulated(event); }

    void send(TouchPhase phase, uintptr_t id, double x, double y)
    {
        lastX_ = x;
        lastY_ = y;
        // Each call carries a single touch; fingers that move together arrive as separate calls.
        if (touchHandler)
            touchHandler(phase, {Touch{id, float(x), float(y)}});
    }

    GLuint program_ = 0;
    GLuint quad_ = 0;
    bool swapRedBlue_ = false;
    bool mouseDown_ = false;
    double lastX_ = 0, lastY_ = 0;
};

GLPresenterView::GLPresenterView() : area_(std::make_unique<Area>()) {}

GLPresenterView::~GLPresenterView()
{
    // Unregisters only while this view is still the target, so a view that registered later keeps
    // its place.
    if (GLPlatform* platform = GLPlatform::current(); platform && platform->presentTarget() == this)
        platform->setPresentTarget(nullptr);
    area_->sizeHandler = nullptr;
    area_->touchHandler = nullptr;
}

Gtk::Widget& GLPresenterView::widget() { return *area_; }
int GLPresenterView::widthPoints() const { return area_->get_allocated_width(); }
int GLPresenterView::heightPoints() const { return area_->get_allocated_height(); }
int GLPresenterView::scaleFactor() const { return area_->get_scale_factor(); }
void GLPresenterView::setSizeHandler(SizeHandler handler) { area_->sizeHandler = std::move(handler); }
void GLPresenterView::setTouchHandler(TouchHandler handler) { area_->touchHandler = std::move(handler); }
uint32_t GLPresenterView::presentedTexture() const { return area_->texture; }
int GLPresenterView::renderedFrames() const { return area_->rendered; }

// The size is not needed, since the quad fills the area whatever the texture measures. Only the
// newest name is kept: of two calls before a paint, the second shows.
void GLPresenterView::presentTexture(uint32_t texture, int32_t, int32_t)
{
    area_->texture = texture;
    area_->queue_render();
}

} // namespace tolvan
