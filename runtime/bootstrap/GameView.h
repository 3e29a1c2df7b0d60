#pragma once
// The view the runtime draws in: a GL area at the bottom of the window's overlay that shows
// the screen context's presented frames, keeps the screen framebuffer matched to its size in
// pixels, hands touches (mouse button 1 counts as one) to the touch bridge and keys to the
// scripts. Main thread only.

#include "runtime/core/TouchBridge.h"

#include <cstdint>
#include <memory>

namespace tolvan {

class GLContextScope;
class GLPresenterView;
struct DomKey;

// What the view asks of the player that owns it.
class GameViewHost {
public:
    virtual ~GameViewHost() = default;
    // The scope that runtime code from the view runs in.
    virtual GLContextScope& contextScope() = 0;
    // Makes the live context's screen GL context current and sizes its framebuffer to
    // `width` x `height` pixels. Runs inside the context scope.
    virtual void layoutScreen(int32_t width, int32_t height) = 0;
    // Ends text editing in an open input box, before a touch begins.
    virtual void exitTextEditing() {}
};

class GameView {
public:
    // The view for the game; null when its surface cannot be set up.
    static std::unique_ptr<GameView> create(bool useNotch, GameViewHost& host);
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // The widget to place at the bottom of the window's overlay.
    GLPresenterView& presenter() { return *presenter_; }

    void setTouchBridge(std::unique_ptr<TouchBridge> bridge) { touchEvents_ = std::move(bridge); }
    TouchBridge* touchBridge() const { return touchEvents_.get(); }

    // The touch bridge's update: queued touches go to the scripts.
    void update();
    // The size in pixels: whole points times the scale factor.
    int32_t getWidth() const;
    int32_t getHeight() const;
    // Sizes the screen framebuffer to the view; the toolkit runs it after every size change.
    void layoutSubviews();
    void destroy();
    bool available() const { return available_; }

    void touchesBegan(const std::vector<ViewTouch>& touches);
    void touchesMoved(const std::vector<ViewTouch>& touches);
    void touchesEnded(const std::vector<ViewTouch>& touches);
    void touchesCancelled(const std::vector<ViewTouch>& touches);
    // A key pressed (`down`) or released on the view goes to the live context's scripts.
    void keyEvent(bool down, const DomKey& key);

private:
    GameView(bool useNotch, GameViewHost& host);

    template <typename Entry>
    void insideScope(Entry entry);

    GameViewHost& host_;
    std::unique_ptr<GLPresenterView> presenter_;
    std::unique_ptr<TouchBridge> touchEvents_;
    bool useNotch_;
    bool available_ = false;
};

} // namespace tolvan
