#include "platform/GLPresenterView.h"

#include "platform/ClosingGestureGuard.h"

#include <epoxy/gl.h>
#include <gtkmm.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace tolvan {
namespace {

const char* const kVertexShader =
    "attribute vec2 a_position; attribute vec2 a_coord; varying vec2 v_coord;"
    " void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_coord = a_coord; }";
const char* const kFragmentShader =
    "precision mediump float; varying vec2 v_coord; uniform sampler2D u_texture; uniform float u_swap;"
    " void main() { vec4 c = texture2D(u_texture, v_coord); gl_FragColor = mix(c, c.bgra, u_swap); }";

// x, y, u, v: the whole texture over the whole area, same orientation (both origins are
// bottom-left in GL).
const GLfloat kQuad[] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0};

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
        set_can_focus(true);
        add_events(Gdk::TOUCH_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                   Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
        signal_touch_event().connect(sigc::mem_fun(*this, &Area::onTouch), false);
        signal_grab_broken_event().connect(sigc::mem_fun(*this, &Area::onGrabBroken), false);
    }

    SizeHandler sizeHandler;
    TouchHandler touchHandler;
    KeyHandler keyHandler;
    bool transparent = false;
    uint32_t texture = 0;        // the frame shown
    uint32_t pending = 0;        // a newer frame, shown once its fence signals
    GLsync pendingFence = nullptr;
    int rendered = 0;

    // Whether the pending frame is complete (a current context of the share group is needed).
    bool pendingReady() const
    {
        return !pendingFence || glClientWaitSync(pendingFence, 0, 0) != GL_TIMEOUT_EXPIRED;
    }

    void promotePending()
    {
        texture = pending;
        pending = 0;
        dropPendingFence();
    }

    // Paints once the pending frame is complete, checking at each tick of the frame clock
    // (cheap, unlike a paint of the old frame).
    void watchPending()
    {
        if (watching_)
            return;
        watching_ = true;
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (pending && get_realized()) {
                if (!gdk_gl_context_get_current())
                    make_current();
                if (!pendingReady())
                    return true;
                queue_render();
            }
            watching_ = false;
            return false;
        });
    }

    void dropPendingFence()
    {
        // Sync objects belong to the whole share group: any of its contexts may delete one.
        // With none current (teardown) the object goes with the group.
        if (pendingFence && gdk_gl_context_get_current())
            glDeleteSync(pendingFence);
        pendingFence = nullptr;
    }

protected:
    void on_realize() override
    {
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
        if (vertex)
            glDeleteShader(vertex);
        if (fragment)
            glDeleteShader(fragment);
        glGenBuffers(1, &quad_);
        glBindBuffer(GL_ARRAY_BUFFER, quad_);
        glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        gdk_cairo_draw_from_gl(cr, get_window()->gobj(), int(probe), GL_TEXTURE, 1, 0, 0, 1, 1);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
        make_current();
        glDeleteTextures(1, &probe);
        const uint32_t r = (pixel >> 16) & 0xFF, b = pixel & 0xFF;
        return b > 128 && r < 128;
    }

    void on_map() override
    {
        Gtk::GLArea::on_map();
        // The game takes the keyboard unless something else in its window has it.
        auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
        if (toplevel && !toplevel->get_focus())
            grab_focus();
    }

    void on_unrealize() override
    {
        make_current();
        if (!has_error()) {
            if (program_)
                glDeleteProgram(program_);
            if (quad_)
                glDeleteBuffers(1, &quad_);
        }
        program_ = 0;
        quad_ = 0;
        if (pending)
            promotePending();
        Gtk::GLArea::on_unrealize();
    }

    bool on_render(const Glib::RefPtr<Gdk::GLContext>&) override
    {
        // A frame the renderer has not finished waits: the paint shows the one before.
        if (pending) {
            if (pendingReady())
                promotePending();
            else
                watchPending();
        }
        const int scale = get_scale_factor();
        glViewport(0, 0, get_allocated_width() * scale, get_allocated_height() * scale);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        // With an alpha channel the toolkit lays the area over what lies under it: the frame's
        // own alpha (blending off, so it is written as it is) decides what shows through.
        glClearColor(0, 0, 0, transparent ? 0 : 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (texture && program_ && glIsTexture(texture)) {
            glUseProgram(program_);
            // An area with alpha reaches the window as a texture, which GTK draws with GL
            // itself rather than through the read-back that swaps red and blue.
            glUniform1f(glGetUniformLocation(program_, "u_swap"), swapRedBlue_ && !transparent ? 1.0f : 0.0f);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindBuffer(GL_ARRAY_BUFFER, quad_);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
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
        // A touch that began as part of a gesture that closed a screen goes nowhere to its end.
        if (phase == TouchPhase::Began && belongsToClosingGesture(event->time)) {
            droppedTouches_.insert(event->sequence);
            return true;
        }
        if (droppedTouches_.count(event->sequence)) {
            if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                droppedTouches_.erase(event->sequence);
            return true;
        }
        send(phase, reinterpret_cast<uintptr_t>(event->sequence), event->x, event->y, event->time);
        return true;
    }

    bool on_button_press_event(GdkEventButton* event) override
    {
        // The second click of a double click whose first closed a screen over the game (and
        // any press of that gesture) goes nowhere: neither the game nor the keyboard hears it.
        // The toolkit's own double-press event that follows it is dropped as well.
        if (event->type == GDK_BUTTON_PRESS && event->button == 1 && !isEmulated(reinterpret_cast<GdkEvent*>(event)))
            droppingMouse_ = belongsToClosingGesture(event->time);
        if (droppingMouse_)
            return true;
        // A click gives the keyboard back to the game, also after an input box had it.
        if (!has_focus())
            grab_focus();
        // Emulated presses of touch screens arrive as touches already.
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS || isEmulated(reinterpret_cast<GdkEvent*>(event)))
            return false;
        mouseDown_ = true;
        send(TouchPhase::Began, kMouseTouchId, event->x, event->y, event->time);
        return true;
    }

    bool on_motion_notify_event(GdkEventMotion* event) override
    {
        if (droppingMouse_)
            return true;
        if (!mouseDown_ || isEmulated(reinterpret_cast<GdkEvent*>(event)))
            return false;
        send(TouchPhase::Moved, kMouseTouchId, event->x, event->y, event->time);
        return true;
    }

    bool on_button_release_event(GdkEventButton* event) override
    {
        if (droppingMouse_) {
            // The dropped press's own release ends what is dropped.
            if (event->button == 1)
                droppingMouse_ = false;
            return true;
        }
        if (event->button != 1 || !mouseDown_)
            return false;
        mouseDown_ = false;
        send(TouchPhase::Ended, kMouseTouchId, event->x, event->y, event->time);
        return true;
    }

    bool on_key_press_event(GdkEventKey* event) override { return sendKey(true, event); }
    bool on_key_release_event(GdkEventKey* event) override { return sendKey(false, event); }
    bool on_focus_out_event(GdkEventFocus* event) override
    {
        // Keys released elsewhere (under an SDK screen, in another window) never come back as
        // releases here: the game hears them let go now, as the keyboard leaves, rather than
        // acting on them while it cannot hear their end.
        const auto held = std::exchange(heldKeys_, {});
        if (keyHandler) {
            for (const auto& [keycode, key] : held)
                keyHandler(false, key);
        }
        return Gtk::GLArea::on_focus_out_event(event);
    }

    bool onGrabBroken(GdkEventGrabBroken*)
    {
        // The dropped press's release will not come here.
        droppingMouse_ = false;
        droppedTouches_.clear();
        if (mouseDown_) {
            mouseDown_ = false;
            send(TouchPhase::Cancelled, kMouseTouchId, lastX_, lastY_, GDK_CURRENT_TIME);
        }
        return false;
    }

private:
    // Touch sequences are pointers, so this small number never collides with one.
    static constexpr uintptr_t kMouseTouchId = 1;

    static bool isEmulated(GdkEvent* event) { return gdk_event_get_pointer_emulated(event); }

    bool belongsToClosingGesture(guint32 time)
    {
        const int doubleClickMs = Gtk::Settings::get_for_screen(get_screen())->property_gtk_double_click_time();
        return ClosingGestureGuard::shared().belongsToClosingGesture(time, uint32_t(std::max(doubleClickMs, 0)));
    }

    bool sendKey(bool down, GdkEventKey* event)
    {
        if (!keyHandler)
            return false;
        // The code names the physical key: what it types without modifiers, in the same group.
        guint baseKeyval = 0;
        gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(get_display()->gobj()),
                                            event->hardware_keycode, GdkModifierType(0), event->group, &baseKeyval,
                                            nullptr, nullptr, nullptr);
        int flags = 0;
        // X repeats a held key as further presses without releases.
        const bool repeat = down && heldKeys_.count(event->hardware_keycode);
        if (repeat)
            flags |= DomKey::kRepeat;
        const struct {
            guint mask;
            int flag;
        } modifiers[] = {{GDK_SHIFT_MASK, DomKey::kShift},
                         {GDK_CONTROL_MASK, DomKey::kControl},
                         {GDK_MOD1_MASK, DomKey::kAlt},
                         {GDK_META_MASK | GDK_SUPER_MASK, DomKey::kMeta}};
        for (const auto& row : modifiers)
            if (event->state & row.mask)
                flags |= row.flag;
        const DomKey key = DomKey::fromKeyval(event->keyval, baseKeyval, flags);
        if (!down)
            heldKeys_.erase(event->hardware_keycode);
        else if (!repeat)
            heldKeys_.emplace(event->hardware_keycode, key);
        keyHandler(down, key);
        return true;
    }

    // `time` is the event's, in milliseconds of the display server's clock (GDK_CURRENT_TIME
    // when it has none).
    void send(TouchPhase phase, uintptr_t id, double x, double y, guint32 time)
    {
        lastX_ = x;
        lastY_ = y;
        if (touchHandler)
            touchHandler(phase, {Touch{id, float(x), float(y), time == GDK_CURRENT_TIME ? 0 : time / 1000.0}});
    }

    GLuint program_ = 0;
    GLuint quad_ = 0;
    bool swapRedBlue_ = false;
    bool mouseDown_ = false;
    // From a press dropped as part of a closing gesture to its release.
    bool droppingMouse_ = false;
    std::set<GdkEventSequence*> droppedTouches_;
    double lastX_ = 0, lastY_ = 0;
    // The keys down now, each as the game heard it go down.
    std::map<guint16, DomKey> heldKeys_;
    bool watching_ = false;
};

GLPresenterView::GLPresenterView() : area_(std::make_unique<Area>()) {}

GLPresenterView::~GLPresenterView()
{
    area_->dropPendingFence();
    if (GLPlatform* platform = GLPlatform::current(); platform && platform->presentTarget() == this)
        platform->setPresentTarget(nullptr);
    area_->sizeHandler = nullptr;
    area_->touchHandler = nullptr;
    area_->keyHandler = nullptr;
}

Gtk::Widget& GLPresenterView::widget() { return *area_; }
int GLPresenterView::widthPoints() const { return area_->get_allocated_width(); }
int GLPresenterView::heightPoints() const { return area_->get_allocated_height(); }
int GLPresenterView::scaleFactor() const { return area_->get_scale_factor(); }
void GLPresenterView::setTransparent(bool transparent)
{
    if (area_->transparent == transparent)
        return;
    area_->transparent = transparent;
    // The area makes its buffers again, with or without alpha, at its next paint.
    area_->set_has_alpha(transparent);
    area_->queue_render();
}

void GLPresenterView::setSizeHandler(SizeHandler handler) { area_->sizeHandler = std::move(handler); }
void GLPresenterView::setTouchHandler(TouchHandler handler) { area_->touchHandler = std::move(handler); }
void GLPresenterView::setKeyHandler(KeyHandler handler) { area_->keyHandler = std::move(handler); }
uint32_t GLPresenterView::presentedTexture() const { return area_->pending ? area_->pending : area_->texture; }
int GLPresenterView::renderedFrames() const { return area_->rendered; }

void GLPresenterView::presentTexture(uint32_t texture, int32_t, int32_t, void* fence)
{
    // A frame still waiting is shown when it is complete, and otherwise replaced by the newer
    // one and never shown.
    if (texture != 0 && area_->pending && area_->pendingReady())
        area_->promotePending();
    area_->dropPendingFence();
    if (texture == 0) {
        area_->texture = 0;
        area_->pending = 0;
    } else {
        area_->pending = texture;
        area_->pendingFence = static_cast<GLsync>(fence);
    }
    area_->queue_render();
}

unsigned GLPresenterView::addTickHandler(TickHandler handler)
{
    auto onTick = [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
        (*static_cast<TickHandler*>(data))(gdk_frame_clock_get_frame_counter(clock));
        return G_SOURCE_CONTINUE;
    };
    auto release = [](gpointer data) { delete static_cast<TickHandler*>(data); };
    return gtk_widget_add_tick_callback(GTK_WIDGET(area_->gobj()), onTick, new TickHandler(std::move(handler)), release);
}

void GLPresenterView::removeTickHandler(unsigned id) { gtk_widget_remove_tick_callback(GTK_WIDGET(area_->gobj()), id); }

bool GLPresenterView::usesTexture(uint32_t texture) const
{
    return texture != 0 && (texture == area_->texture || texture == area_->pending);
}

} // namespace tolvan
