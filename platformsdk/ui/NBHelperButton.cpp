/*
 * Floats a draggable button over the game, docks it when it is released, and takes a press that
 * never became a drag as a tap that opens the user centre. Mouse events feed touchBegan(),
 * touchMoved() and touchEnded(), which move a stored centre; the overlay's position signal turns
 * that centre into a rectangle. refresh() decides visibility from the last show or hide, the login
 * and the screens covering the game. The same shared object runs the online-time timer, whose
 * callback puts up the play-time notice. A LayerHost must exist before the object can be created.
 */
#include "platformsdk/ui/NBHelperButton.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/HelperButtonDocking.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBAccountSession.h"
#include "platformsdk/ui/NBGameOverView.h"
#include "platformsdk/ui/NBTheme.h"
#include "platformsdk/ui/OnlineTimeTimer.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

constexpr double kDockedAlpha = 0.5;
// Not 0.5: a dragged button must not read as docked.
constexpr double kDraggedAlpha = 0.51;
constexpr double kTapDistance = 30;

std::unique_ptr<NBHelperButton> sharedButton;

} // namespace

struct NBHelperButton::Impl {
    explicit Impl(LayerHost& host)
        : host(host)
        , timer(makeTimer({}, OnlineTimeTimer::kInterval))
    {
    }

    std::unique_ptr<OnlineTimeTimer> makeTimer(OnlineTimeTimer::Reporter reporter, std::chrono::milliseconds interval)
    {
        // The callback holds this Impl's address, so the timer must be stopped before the Impl
        // goes.
        return std::make_unique<OnlineTimeTimer>([this] { showNotice(); }, std::move(reporter), interval);
    }

    void setLook(const char* look)
    {
        auto style = button->get_style_context();
        for (const char* name : {"nb-helper-left", "nb-helper-right", "nb-helper-center"}) {
            style->remove_class(name);
        }
        style->add_class(look);
    }

    void applyAlpha(double value)
    {
        // Kept beside the widget's opacity because touchMoved() compares it exactly with
        // kDockedAlpha, and GTK may hand back a rounded value.
        alpha = value;
        button->set_opacity(value);
    }

    void moveTo(double x, double y)
    {
        // Placed at once: the half-second slide of a touch screen reads as lag under a mouse.
        cx = x;
        cy = y;
        // Makes the overlay ask for the button's place again, which is when cx and cy are read.
        button->queue_resize();
    }

    // The window took a new size (the desktop's turn of the screen): a docked button keeps its
    // edge and its place along it in proportion, a shown one stays wholly inside.
    void followWindow(double newWidth, double newHeight)
    {
        if (newWidth == width && newHeight == height) {
            return;
        }
        double alongX = width > 0 ? cx / width : 0;
        double alongY = height > 0 ? cy / height : 0;
        width = newWidth;
        height = newHeight;
        // Keeps the whole button inside. In a window smaller than the button std::clamp would get
        // a low bound above its high one, so the centre goes to the middle.
        auto inside = [](double value, double half, double size) {
            return size < 2 * half ? size / 2 : std::clamp(value, half, size - half);
        };
        using D = HelperButtonDocking;
        // A docked centre lies on the edge itself, so only the place along the edge is scaled:
        // (800, 300) docked right in 800×600 becomes (400, 150) in 400×300, if half the button's
        // height fits there.
        if (status == 0 && !isMoving) {
            if (direction == D::Left || direction == D::Right) {
                cx = direction == D::Left ? 0 : width;
                cy = inside(alongY * height, kHeight / 2, height);
            } else {
                cx = inside(alongX * width, kWidth / 2, width);
                cy = direction == D::Top ? 0 : height;
            }
            return;
        }
        cx = inside(cx, kWidth / 2, width);
        cy = inside(cy, kHeight / 2, height);
    }

    void showNotice()
    {
        // A second notice would overwrite the only pointer to the first, and removeNotice() could
        // no longer take that one away.
        if (notice) {
            return;
        }
        notice = NBGameOverView::create();
        host.add(LayerHost::Layer::PlayTimeNotice, *notice);
    }

    // The button shows while it is asked for, an account is logged in and no screen of the
    // SDK covers the game: a screen that goes brings it back, one that comes takes it away.
    void refresh()
    {
        const bool shown = asked && NBAccountSession::isLoggedIn() && !host.coversGame();
        if (button->get_visible() != shown)
            button->set_visible(shown);
    }

    void removeNotice()
    {
        if (notice) {
            host.remove(*notice);
            notice = nullptr;
        }
    }

    LayerHost& host;
    std::unique_ptr<OnlineTimeTimer> timer;
    Gtk::EventBox* button = nullptr;
    Gtk::Widget* notice = nullptr;
    sigc::connection position;
    double width = 0;
    double height = 0;
    double cx = 0;
    double cy = 0;
    double alpha = kDockedAlpha;
    int status = 0;
    // The edge of the last docking (None: left where released).
    HelperButtonDocking::Direction direction = HelperButtonDocking::Right;
    bool isMoving = false;
    // Shown by the last show or hide.
    bool asked = false;
    // Stage of the touch: 0 before its first move, 1 while it may still be a tap, 2 once it is a
    // drag.
    int touchCount = 0;
    FailedBlock failedBlock;
    std::function<void(std::function<void()>)> openUserCentre;
    // Callbacks that may outlive the button hold this weakly; it expires with the Impl.
    std::shared_ptr<NBHelperButton*> self;
};

NBHelperButton* NBHelperButton::shared()
{
    if (!sharedButton) {
        LayerHost* host = LayerHost::current();
        if (!host) {
            // Nothing is stored without a host, so a later call tries again.
            return nullptr;
        }
        sharedButton.reset(new NBHelperButton(*host));
    }
    return sharedButton.get();
}

void NBHelperButton::destroyShared()
{
    sharedButton.reset();
}

void NBHelperButton::show()
{
    if (auto* button = shared()) {
        // Remembered even if refresh() cannot show the button yet; a covering screen that goes
        // later brings it up.
        button->impl_->asked = true;
        button->impl_->refresh();
    }
}

void NBHelperButton::hide()
{
    if (auto* button = shared()) {
        button->impl_->asked = false;
        button->impl_->refresh();
    }
}

NBHelperButton::NBHelperButton(LayerHost& host)
    : impl_(std::make_unique<Impl>(host))
{
    NBTheme::install();
    auto& d = *impl_;
    d.self = std::make_shared<NBHelperButton*>(this);
    d.width = host.width();
    d.height = host.height();
    // Starts docked right, in line with the initial status and direction: the centre is on the
    // edge and the button's top is 30 below the window's.
    d.cx = d.width;
    d.cy = 30 + kHeight / 2;
    d.button = Gtk::manage(new Gtk::EventBox);
    d.button->get_style_context()->add_class("nb-helper-button");
    d.button->set_size_request(int(kWidth), int(kHeight));
    d.button->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
    d.setLook("nb-helper-right");
    d.applyAlpha(kDockedAlpha);
    d.button->signal_button_press_event().connect([this](GdkEventButton*) {
        touchBegan();
        return true;
    });
    d.button->signal_motion_notify_event().connect([this](GdkEventMotion* event) {
        int x = 0;
        int y = 0;
        // The event's position is relative to the button, which moves under the pointer; the
        // centre is kept in overlay coordinates.
        impl_->button->translate_coordinates(impl_->host.overlay(), int(event->x), int(event->y), x, y);
        touchMoved(x, y);
        return true;
    });
    d.button->signal_button_release_event().connect([this](GdkEventButton*) {
        touchEnded();
        return true;
    });
    // The button sits wherever its centre is, half outside the window when docked. The
    // overlay asks for its place with its own new size already set, so a resized window is
    // followed here, before the button is put anywhere.
    d.position = host.overlay().signal_get_child_position().connect(
        [this](Gtk::Widget* widget, Gdk::Rectangle& allocation) {
            if (widget != impl_->button) {
                return false;
            }
            impl_->followWindow(impl_->host.width(), impl_->host.height());
            allocation = Gdk::Rectangle(int(impl_->cx - kWidth / 2), int(impl_->cy - kHeight / 2), int(kWidth),
                                        int(kHeight));
            // True ends the emission with this rectangle. The false given to connect() runs this
            // handler before the overlay's default one, which would place the button by its
            // alignment.
            return true;
        },
        false);
    host.add(LayerHost::Layer::FloatingButton, *d.button);
    d.button->hide();
    host.setScreensChanged([this] { impl_->refresh(); });
}

NBHelperButton::~NBHelperButton()
{
    // The timer, the position handler and the screens callback all reach into this object, so each
    // is cut off while impl_ still exists, before the button leaves the host.
    auto& d = *impl_;
    d.timer->stop();
    d.position.disconnect();
    d.removeNotice();
    d.host.setScreensChanged({});
    d.host.remove(*d.button);
}

void NBHelperButton::startTimer()
{
    runtimeLog(LogLevel::Debug, "开启定时器");
    impl_->timer->start();
}

void NBHelperButton::stopTimer()
{
    impl_->timer->stop();
}

void NBHelperButton::setTimerReporter(OnlineTimeTimer::Reporter reporter, std::chrono::milliseconds interval)
{
    // The assignment destroys the old timer and nothing here starts the new one, so this belongs
    // before startTimer().
    impl_->timer = impl_->makeTimer(std::move(reporter), interval);
}

bool NBHelperButton::isTimerRunning() const
{
    return impl_->timer->isRunning();
}

void NBHelperButton::setFailedBlock(FailedBlock block)
{
    impl_->failedBlock = std::move(block);
}

void NBHelperButton::setOpenUserCentre(std::function<void(std::function<void()> onLogout)> open)
{
    impl_->openUserCentre = std::move(open);
}

void NBHelperButton::logout()
{
    // Clearing the request also keeps the next login from showing the button before show() is
    // called.
    impl_->asked = false;
    impl_->refresh();
    impl_->timer->stop();
    impl_->removeNotice();
}

void NBHelperButton::accountChanged()
{
    impl_->removeNotice();
}

bool NBHelperButton::isVisible() const
{
    return impl_->button->get_visible();
}

bool NBHelperButton::isNoticeShown() const
{
    return impl_->notice != nullptr;
}

double NBHelperButton::centerX() const
{
    return impl_->cx;
}

double NBHelperButton::centerY() const
{
    return impl_->cy;
}

int NBHelperButton::status() const
{
    return impl_->status;
}

double NBHelperButton::alpha() const
{
    return impl_->alpha;
}

void NBHelperButton::touchBegan()
{
    impl_->touchCount = 0;
}

void NBHelperButton::touchMoved(double x, double y)
{
    auto& d = *impl_;
    if (d.touchCount == 0) {
        // The first move of a touch is only counted.
        d.touchCount = 1;
        return;
    }
    if (d.touchCount == 1) {
        // Measured from the button's centre, not from the press: with the centre at (800, 100), a
        // move to (780, 115) is 25 away and still a tap, while (770, 100) is 30 away and starts a
        // drag. At stage 2 the test is skipped, so coming back does not end the drag.
        if (std::hypot(float(x - d.cx), float(y - d.cy)) < kTapDistance) {
            return;
        }
        d.touchCount = 2;
    }
    if (d.alpha == kDockedAlpha) {
        d.applyAlpha(kDraggedAlpha);
        d.setLook("nb-helper-center");
    }
    d.isMoving = true;
    d.moveTo(x, y);
}

void NBHelperButton::touchEnded()
{
    auto& d = *impl_;
    d.touchCount = 0;
    if (!d.isMoving) {
        // A tap: the user centre, with the button hidden until a page shows it again.
        d.asked = false;
        d.refresh();
        if (d.openUserCentre) {
            // The user centre may call back after the button is destroyed; the call then does
            // nothing.
            std::weak_ptr<NBHelperButton*> weak = d.self;
            d.openUserCentre([weak] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                auto& impl = *(*self)->impl_;
                // A real logout: the next login window must not sign the same account back in.
                NBAccountSession::loggedOut();
                ShareVale::sharedInstance().setLoginStyle(2);
                ShareVale::sharedInstance().setPassWord(std::nullopt);
                // Runs after the session and the stored password are cleared, so the block already
                // finds nobody logged in.
                if (impl.failedBlock) {
                    impl.failedBlock("注销", "-9");
                }
                impl.timer->stop();
                impl.removeNotice();
            });
        }
        return;
    }
    d.isMoving = false;
    auto direction = HelperButtonDocking::checkingDirection(d.cx, d.cy, d.width, d.height);
    auto result = HelperButtonDocking::dock(direction, d.cx, d.cy, d.width, d.height);
    // Status and direction are saved together, because followWindow() needs both to keep the
    // button on its edge.
    d.status = result.status;
    d.direction = direction;
    // A result with neither side look keeps the opacity and class that the drag set.
    if (result.look == HelperButtonDocking::Look::LeftEdge) {
        d.applyAlpha(kDockedAlpha);
        d.setLook("nb-helper-left");
    } else if (result.look == HelperButtonDocking::Look::RightEdge) {
        d.applyAlpha(kDockedAlpha);
        d.setLook("nb-helper-right");
    }
    d.moveTo(result.x, result.y);
}

} // namespace tolvan
