#include "app/AppDelegate.h"

#include "app/GameConfiguration.h"
#include "app/ViewController.h"
#include "base/RuntimeLog.h"
#include "channel/Aggregator.h"
#include "channel/AnalyticsRecorder.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelMessageBridge.h"
#include "channel/TMRProgressHUD.h"
#include "channel/launcher/ChannelBridgeHost.h"
#include "channel/sdkadapter/SdkChannelAdapter.h"
#include "platform/AggregationPackage.h"
#include "platform/AlertDialog.h"
#include "platform/AnalyticsClient.h"
#include "platform/ApplicationState.h"
#include "platform/BuildSettings.h"
#include "platform/GLPlatform.h"
#include "platform/GLPresenterView.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "platform/MemoryMonitor.h"
#include "platformsdk/checkout/NBPayVC.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/NorbSDK.h"
#include "platformsdk/ui/WebEngine.h"
#include "platformsdk/usercentre/NBSuTabBarVC.h"
#include "runtime/bootstrap/GameView.h"
#include "runtime/bootstrap/RuntimeFacade.h"
#include "runtime/stats/VersionController.h"

#include <glib-unix.h>
#include <gtkmm.h>

#include <csignal>
#include <cstdio>
#include <sys/utsname.h>

namespace tolvan {

// The channel bridge's analytics events go to the analytics client.
class AppAnalytics : public AnalyticsRecorder {
public:
    void recordRegister(const std::string& method, bool success) override
    {
        AnalyticsClient::recordEvent("register", method + (success ? " ok" : " failed"));
    }
    void recordLogin(const std::string& method, bool success) override
    {
        AnalyticsClient::recordEvent("login", method + (success ? " ok" : " failed"));
    }
    void recordPurchase(const AnalyticsPurchase& purchase) override
    {
        AnalyticsClient::recordEvent("purchase", purchase.contentId + (purchase.success ? " ok" : " failed"));
    }
};

namespace {

gboolean quitOnSignal(gpointer data)
{
    static_cast<Gtk::Application*>(data)->quit();
    return G_SOURCE_CONTINUE;
}

} // namespace

AppDelegate::AppDelegate(Glib::RefPtr<Gtk::Application> application) : application_(std::move(application))
{
    // Until the window is on screen the application is not active.
    ApplicationState::setState(ApplicationState::Inactive);
    signalSources_.push_back(g_unix_signal_add(SIGTERM, quitOnSignal, application_.get()));
    signalSources_.push_back(g_unix_signal_add(SIGINT, quitOnSignal, application_.get()));
#ifndef NDEBUG
    // Debug builds: SIGUSR1 stands for a system memory warning.
    signalSources_.push_back(g_unix_signal_add(SIGUSR1, [](gpointer) -> gboolean {
        MemoryMonitor::postMemoryWarning();
        return G_SOURCE_CONTINUE;
    }, nullptr));
#endif
    application_->signal_activate().connect([this] {
        if (!launched_)
            didFinishLaunching();
        else if (window_)
            window_->present();
    });
    application_->signal_open().connect([this](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
        if (!launched_)
            didFinishLaunching();
        for (const auto& file : files)
            openURL(file->get_uri(), "");
    });
    application_->signal_shutdown().connect([this] { applicationWillTerminate(); });
}

AppDelegate::~AppDelegate()
{
    for (unsigned source : signalSources_)
        g_source_remove(source);
    // Service requests still under way end now rather than at their time-outs, so the
    // process ends as soon as the window has gone.
    HttpClient::shutdown();
    ChannelMessageBridge::setExitHandler(nullptr);
    ChannelAlerts::dismissAll();
    AlertDialog::setParentWindow(nullptr);
    TMRProgressHUD::setShowWindow(nullptr);
    channel_.reset();
    // No login window may open on a layer host that is going.
    NorbSDK::setLoginWindow(nullptr);
    NBLoginVC::closeCurrent();
    NBPayVC::closeCurrent();
    sdkScreens_.reset();
    // The game view belongs to the player: it leaves the window before the player goes.
    viewController_.reset();
    if (native_)
        native_->destroy();
    window_.reset();
    GLPlatform::uninstall();
}

const std::vector<std::string>& AppDelegate::notchDevices()
{
    static const std::vector<std::string> devices = {
        "iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone11,4", "iPhone11,6", "iPhone11,8", "iPhone12,1",
        "iPhone12,3", "iPhone12,5", "iPhone13,1", "iPhone13,2", "iPhone13,3", "iPhone13,4",
    };
    return devices;
}

bool AppDelegate::didFinishLaunching()
{
    launched_ = true;
    // Before anything starts the game's script engine, whose library the SDK's web views share.
    WebEngine::prepare();
    AnalyticsStartConfig analytics;
    analytics.vendorCode = 16;
    analytics.appId = GameConfiguration::analyticsAppID();
    analytics.appName = GameConfiguration::analyticsAppName();
    analytics.channel = GameConfiguration::analyticsChannel();
    analytics.debugLog = false;
    analytics.encryptLogs = true;
    analytics.gameMode = true;
    AnalyticsClient::start(analytics);
    // The runtime statistics reporter runs when the deployment's settings name its service.
    VersionController::initInstanceWithType("app", "");

    const std::string url = GameConfiguration::gameUrl();

    // The runtime's GL contexts come from the realized top-level window.
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title("Tolvan");
    window_->set_default_size(1280, 720);
    application_->add_window(*window_);
    gtk_widget_realize(GTK_WIDGET(window_->gobj()));
    GLPlatform::install(GLPlatform::createWindowed(window_->get_window()->gobj()));

    native_ = std::make_unique<RuntimeFacade>();
    TolvanNativeConfig& config = native_->config();
    config.showFPS = false;
    config.fpsLogTime = 30;
    config.disableNativeRender = false;
    config.clearCache = false;
    config.useCutout = false;

    GameView* view = native_->createGameView();
    if (!view) {
        fprintf(stderr, "AppDelegate: the game view cannot be made\n");
        return true;
    }
    viewController_ = std::make_unique<ViewController>(*view);
    window_->add(viewController_->view());
    // The channel's HUDs and badges show over the game, its alerts over the window; the
    // alert that ends the app after a failed channel start ends it through the application.
    TMRProgressHUD::setShowWindow(&viewController_->view());
    AlertDialog::setParentWindow(window_->gobj());
    // The platform SDK's screens (login, user centre, floating button, notices) are layers of
    // the same overlay.
    sdkScreens_ = std::make_unique<NBScreenHost>(viewController_->view());
    NBSuTabBarVC::install();
    ChannelMessageBridge::setExitHandler([this](int status) {
        exitStatus_ = status;
        application_->quit();
    });
    observeLifeCycle();
    window_->show_all();
    const double width = window_->get_allocated_width(), height = window_->get_allocated_height();
    if (!native_->initWithViewController(&viewController_->view(), {0, 0, width, height}))
        return true;

    utsname name{};
    uname(&name);
    adapterByDevice(name.machine);
    setExternalInterfaces();

    analytics_ = std::make_unique<AppAnalytics>();
    // The adapter is in place before the bridge starts the channel client, whose init starts it.
    installChannelAdapter();
    channel_ = std::make_unique<ChannelBridgeHost>(*native_, &viewController_->view(), analytics_.get());
    memoryMonitor_ = std::make_unique<MemoryMonitor>();

    if (native_->getNetworkState() == "NotReachable") {
        native_->setNetworkStatusChangeCallback([this, url](const std::string& state) {
            if (state == "NotReachable" || gameStartScheduled_)
                return;
            gameStartScheduled_ = true;
            MainThread::post([this, url] { startGame(url); });
        });
    } else {
        gameStartScheduled_ = true;
        startGame(url);
        // Ad-network attribution has no counterpart here.
    }
    return true;
}

void AppDelegate::installChannelAdapter()
{
    const std::string choice = BuildSettings::get(kChannelAdapterSetting, kSdkAdapter);
    if (choice == kStandInAdapter) {
        runtimeLog(LogLevel::Warning, "channel adapter: the stand-in (%s=%s)", kChannelAdapterSetting, kStandInAdapter);
        return;
    }
    if (choice != kSdkAdapter)
        runtimeLog(LogLevel::Warning, "channel adapter: unknown %s \"%s\"; the platform SDK's is used",
                   kChannelAdapterSetting, choice.c_str());
    // The game's logins and purchases go through the SDK's login window and checkout, layers
    // of the window's overlay.
    NBLoginVC::install();
    NBPayVC::install();
    Aggregator::shared().setAdapter(std::make_shared<SdkChannelAdapter>());
}

void AppDelegate::startGame(const std::string& url)
{
    if (native_)
        native_->startGame(url);
}

void AppDelegate::setExternalInterfaces()
{
    native_->setExternalInterface("callNative", [this](const std::string& text) {
        if (channel_)
            channel_->handleCallNative(text);
        else if (native_)
            native_->callExternalInterface("callJS", "message from native");
    });
}

std::string AppDelegate::launcherLogLine(const std::string& message)
{
    return ChannelBridgeHost::launcherLogLine(message);
}

bool AppDelegate::isNotchDevice(const std::string& model)
{
    for (const std::string& device : notchDevices())
        if (device == model)
            return true;
    return false;
}

bool AppDelegate::adapterByDevice(const std::string& model)
{
    if (!isNotchDevice(model))
        return false;
    fprintf(stderr, "liuhaiping----------\n");
    MainThread::post([this] {
        if (native_)
            native_->callExternalInterface("callJS", "{\n  \"method\" : \"setStatusBar\",\n  \"statusBarHeight\" : \"64\"\n}");
    });
    return true;
}

void AppDelegate::observeLifeCycle()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(kApplicationWillResignActiveNotification,
                                            [this](const Notification&) { applicationWillResignActive(); }));
    observers_.push_back(center.addObserver(kApplicationDidEnterBackgroundNotification,
                                            [this](const Notification&) { applicationDidEnterBackground(); }));
    observers_.push_back(center.addObserver(kApplicationWillEnterForegroundNotification,
                                            [this](const Notification&) { applicationWillEnterForeground(); }));
    observers_.push_back(center.addObserver(kApplicationDidBecomeActiveNotification,
                                            [this](const Notification&) { applicationDidBecomeActive(); }));
    // Active: shown and not iconified (keyboard focus does not count, or every other focused
    // window would stop the game). Background: iconified or hidden.
    window_->signal_window_state_event().connect([this](GdkEventWindowState*) {
        updateApplicationState();
        return false;
    });
    window_->signal_map().connect([this] { updateApplicationState(); });
    window_->signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
        if (!viewController_)
            return;
        Gtk::Widget& game = viewController_->gameView().presenter().widget();
        fprintf(stderr, "window %dx%d, game view %dx%d\n", allocation.get_width(), allocation.get_height(),
                game.get_allocated_width(), game.get_allocated_height());
    });
    window_->signal_unmap().connect([this] { updateApplicationState(); });
}

void AppDelegate::updateApplicationState()
{
    if (!window_)
        return;
    const auto gdkWindow = window_->get_window();
    const bool iconified = gdkWindow && (gdkWindow->get_state() & Gdk::WINDOW_STATE_ICONIFIED);
    const bool shown = window_->get_mapped() && !iconified;
    ApplicationState::setState(shown ? ApplicationState::Active : ApplicationState::Background);
}

void AppDelegate::applicationWillResignActive() { AggregationPackage::shared().applicationWillResignActive(); }

void AppDelegate::applicationDidEnterBackground()
{
    if (native_)
        native_->pause();
    AggregationPackage::shared().applicationDidEnterBackground();
}

void AppDelegate::applicationWillEnterForeground()
{
    if (native_)
        native_->resume();
    AggregationPackage::shared().applicationWillEnterForeground();
}

void AppDelegate::applicationDidBecomeActive() { AggregationPackage::shared().applicationDidBecomeActive(); }

void AppDelegate::applicationWillTerminate() { AggregationPackage::shared().applicationWillTerminate(); }

bool AppDelegate::openURL(const std::string& url, const std::string& sourceApplication)
{
    // The SDK's own addresses (payment returns, the box app's answer with an account and its
    // password) go to the SDK alone; the aggregation package logs what it is given.
    if (NorbSDK::isOwnURL(url))
        NorbSDK::handleOpenURL(url);
    else
        AggregationPackage::shared().openURL(url, sourceApplication);
    return true;
}

} // namespace tolvan
