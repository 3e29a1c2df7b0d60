#include "runtime/bootstrap/DirectorCaller.h"

#include "platform/ApplicationState.h"
#include "platform/DisplayLink.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/RuntimeContext.h"

namespace tolvan {
namespace {

std::unique_ptr<DirectorCaller>& sharedInstance()
{
    static std::unique_ptr<DirectorCaller> instance;
    return instance;
}

} // namespace

DirectorCaller& DirectorCaller::sharedDirectorCaller()
{
    if (!sharedInstance())
        sharedInstance().reset(new DirectorCaller());
    return *sharedInstance();
}

void DirectorCaller::destroy()
{
    if (sharedInstance())
        sharedInstance()->stopMainLoop();
    sharedInstance().reset();
}

DirectorCaller::DirectorCaller() : isAppActive_(ApplicationState::state() == ApplicationState::Active)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    activeObserver_ = center.addObserver(kApplicationDidBecomeActiveNotification,
                                         [this](const Notification&) { appDidBecomeActive(); });
    inactiveObserver_ = center.addObserver(kApplicationWillResignActiveNotification,
                                           [this](const Notification&) { appDidBecomeInactive(); });
}

DirectorCaller::~DirectorCaller() { stopMainLoop(); }

void DirectorCaller::setFrameClockView(GLPresenterView* view)
{
    const bool wasRunning = isRunning();
    stopMainLoop();
    view_ = view;
    if (wasRunning)
        startMainLoop();
}

void DirectorCaller::startMainLoop()
{
    stopMainLoop();
    if (manualStepping_)
        return;
    displayLink_ = std::make_unique<DisplayLink>(view_, interval_, [this] { doCaller(); });
}

void DirectorCaller::stopMainLoop() { displayLink_.reset(); }

void DirectorCaller::setInterval(int32_t interval)
{
    interval_ = interval;
    if (displayLink_)
        displayLink_->setFrameInterval(interval);
}

void DirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    interval_ = int32_t(seconds * 60);
    startMainLoop();
}

void DirectorCaller::doCaller()
{
    if (!isAppActive_)
        return;
    Player& player = Player::getInstance();
    NativeContext* context = player.getContext();
    if (context && context->reloadRequested())
        player.reload();
    else
        player.update();
}

} // namespace tolvan
