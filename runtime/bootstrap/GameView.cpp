#include "runtime/bootstrap/GameView.h"

#include "platform/DisplayInfo.h"
#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScreenAdapter.h"
#include "runtime/core/ScriptEngine.h"

namespace tolvan {

std::unique_ptr<GameView> GameView::create(bool useNotch, GameViewHost& host)
{
    return std::unique_ptr<GameView>(new GameView(useNotch, host));
}

GameView::GameView(bool useNotch, GameViewHost& host)
    : host_(host), presenter_(std::make_unique<GLPresenterView>()), useNotch_(useNotch)
{
    // The frame the adapter gives is the whole screen on displays without a cutout, which the
    // view fills anyway; asking also records the screen size for the system information.
    const DisplaySize display = mainDisplayInfo();
    const ScreenRect screen{0, 0, float(display.width), float(display.height)};
    ScreenAdapter::getBoundWithFrame(screen, useNotch_);

    presenter_->setSizeHandler([this] { layoutSubviews(); });
    presenter_->setTouchHandler([this](GLPresenterView::TouchPhase phase, const std::vector<GLPresenterView::Touch>& raw) {
        std::vector<ViewTouch> touches;
        touches.reserve(raw.size());
        for (const auto& touch : raw)
            touches.push_back({touch.id, touch.x, touch.y, touch.time});
        switch (phase) {
        case GLPresenterView::TouchPhase::Began: touchesBegan(touches); break;
        case GLPresenterView::TouchPhase::Moved: touchesMoved(touches); break;
        case GLPresenterView::TouchPhase::Ended: touchesEnded(touches); break;
        case GLPresenterView::TouchPhase::Cancelled: touchesCancelled(touches); break;
        }
    });
    presenter_->setKeyHandler([this](bool down, const DomKey& key) { keyEvent(down, key); });
    if (GLPlatform* platform = GLPlatform::current())
        platform->setPresentTarget(presenter_.get());
    available_ = true;
}

GameView::~GameView() { destroy(); }

template <typename Entry>
void GameView::insideScope(Entry entry)
{
    const GLContextScope::Entry inside(host_.contextScope());
    entry();
}

void GameView::update()
{
    if (touchEvents_)
        touchEvents_->update();
}

int32_t GameView::getWidth() const { return presenter_->widthPoints() * presenter_->scaleFactor(); }

int32_t GameView::getHeight() const { return presenter_->heightPoints() * presenter_->scaleFactor(); }

void GameView::layoutSubviews()
{
    if (!available_)
        return;
    insideScope([this] { host_.layoutScreen(getWidth(), getHeight()); });
}

void GameView::destroy()
{
    if (!available_)
        return;
    available_ = false;
    presenter_->setSizeHandler(nullptr);
    presenter_->setTouchHandler(nullptr);
    presenter_->setKeyHandler(nullptr);
    if (GLPlatform* platform = GLPlatform::current(); platform && platform->presentTarget() == presenter_.get())
        platform->setPresentTarget(nullptr);
}

void GameView::touchesBegan(const std::vector<ViewTouch>& touches)
{
    insideScope([&] {
        // Any touch ends text editing first, even one outside the input box.
        host_.exitTextEditing();
        if (touchEvents_)
            touchEvents_->touchesBegan(touches);
    });
}

void GameView::touchesMoved(const std::vector<ViewTouch>& touches)
{
    insideScope([&] {
        if (touchEvents_)
            touchEvents_->touchesMoved(touches);
    });
}

void GameView::touchesEnded(const std::vector<ViewTouch>& touches)
{
    insideScope([&] {
        if (touchEvents_)
            touchEvents_->touchesEnded(touches);
    });
}

void GameView::touchesCancelled(const std::vector<ViewTouch>& touches)
{
    insideScope([&] {
        if (touchEvents_)
            touchEvents_->touchesCancelled(touches);
    });
}

} // namespace tolvan

namespace tolvan {

void GameView::keyEvent(bool down, const DomKey& key)
{
    insideScope([&] {
        NativeContext* context = NativeContext::current();
        if (ScriptEngine* engine = context ? context->scriptEngine() : nullptr)
            engine->dispatchKey(down ? "keyDown" : "keyUp", key.key, key.code, key.keyCode, key.flags);
    });
}

} // namespace tolvan
