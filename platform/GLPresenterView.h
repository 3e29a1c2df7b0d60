#pragma once
// The game view's widget: a GL area that shows the texture the runtime presented, with one
// quad drawn in the area's own context (so the toolkit's GL work never touches the runtime's
// contexts), and that passes on size changes, touches and keys. Touch events arrive as touches;
// mouse button 1 acts as one touch. A press that belongs to the gesture that closed a screen
// over the view (ClosingGestureGuard) reaches nothing, nor do its moves and release. The view
// takes the keyboard focus. Main thread only.

#include "platform/DomKey.h"
#include "platform/GLPlatform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Gtk {
class Widget;
}

namespace tolvan {

class GLPresenterView : public GLPresentTarget {
public:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    struct Touch {
        uintptr_t id = 0; // stable for one touch from its beginning to its end
        float x = 0;      // points, from the view's top-left corner
        float y = 0;
        double time = 0; // seconds of the event's own clock; 0 when the event has no time
    };
    using SizeHandler = std::function<void()>;
    using TouchHandler = std::function<void(TouchPhase, const std::vector<Touch>&)>;
    // `down` is true for a press (also a held key's repeats), false for a release.
    using KeyHandler = std::function<void(bool down, const DomKey&)>;

    GLPresenterView();
    ~GLPresenterView() override;
    GLPresenterView(const GLPresenterView&) = delete;
    GLPresenterView& operator=(const GLPresenterView&) = delete;

    Gtk::Widget& widget();

    // The allocation in points and the scale of pixels per point.
    int widthPoints() const;
    int heightPoints() const;
    int scaleFactor() const;

    // A transparent view shows what lies under it wherever the presented frame is transparent
    // (its alpha is taken as premultiplied); an opaque one, the default, shows black there.
    void setTransparent(bool transparent);

    // Called after every size allocation.
    void setSizeHandler(SizeHandler handler);
    void setTouchHandler(TouchHandler handler);
    void setKeyHandler(KeyHandler handler);

    // The area shows a presented frame at its next paint once the frame's fence has signalled;
    // until then it keeps showing the frame before, so a paint never waits for the renderer.
    void presentTexture(uint32_t texture, int32_t width, int32_t height, void* fence) override;
    bool usesTexture(uint32_t texture) const override;
    // The newest frame handed over (shown, or waiting for its fence).
    uint32_t presentedTexture() const;
    // Frames the area drew since it was made (for tests and the FPS figures of the host).
    int renderedFrames() const;

    // Calls `handler` at every refresh of the view's frame clock with the clock's frame
    // counter, until removed by the id returned (which is never 0).
    using TickHandler = std::function<void(int64_t frameCounter)>;
    unsigned addTickHandler(TickHandler handler);
    void removeTickHandler(unsigned id);

private:
    class Area;
    std::unique_ptr<Area> area_;
};

} // namespace tolvan
