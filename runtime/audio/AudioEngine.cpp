#include "runtime/audio/AudioEngine.h"

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "platform/AppPaths.h"
#include "platform/ApplicationState.h"
#include "platform/NotificationCenter.h"
#include "runtime/audio/AudioCache.h"
#include "runtime/audio/AudioPlayer.h"
#include "runtime/audio/AudioScheduler.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tolvan::audio {
namespace {

const char* const kPlayFunction = "static void tolvan::audio::AudioEngine::playAudio(tolvan::audio::AudioPlayer *)";
const char* const kPauseFunction = "static void tolvan::audio::AudioEngine::pauseAudio(tolvan::audio::AudioPlayer *)";
const char* const kStopFunction = "static void tolvan::audio::AudioEngine::stopAudio(tolvan::audio::AudioPlayer *, bool)";
const char* const kUpdateFunction = "static void tolvan::audio::AudioEngine::update(float)";
// Browsers raise "timeupdate" every 15 to 250 ms; the slow end is enough for progress bars.
constexpr std::chrono::milliseconds kTimeUpdateInterval{250};

// The OpenAL objects and the engine's sets; one instance while an engine exists.
struct EngineInstance {
    std::unordered_set<AudioPlayer*> players;
    std::unordered_set<AudioPlayer*> playingPlayers;
    AudioScheduler scheduler;
    std::array<ALuint, AudioEngine::kSourceCount> sources{};
    std::unordered_map<ALuint, bool> sourceInUse;
    std::map<std::string, std::unique_ptr<AudioCache>> caches;
    std::mutex engineLock;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Bits of AudioHold; the device is paused while any is set.
    unsigned held = 0;
    LPALCDEVICEPAUSESOFT pauseDevice = nullptr;
    LPALCDEVICERESUMESOFT resumeDevice = nullptr;
    NotificationCenter::Observer activeObserver;
    NotificationCenter::Observer inactiveObserver;
    std::chrono::steady_clock::time_point nextTimeUpdate{};

    EngineInstance();
    ~EngineInstance();
};

std::unique_ptr<EngineInstance>& engine()
{
    static std::unique_ptr<EngineInstance> instance;
    return instance;
}

// What setStartOnDemand keeps while no engine exists.
struct OnDemand {
    bool on = false;
    unsigned held = 0;
};

OnDemand& onDemand()
{
    static OnDemand state;
    return state;
}

// The engine, created first when it starts on demand.
EngineInstance* demandEngine()
{
    if (!engine() && onDemand().on)
        AudioEngine::lazyInit();
    return engine().get();
}

std::vector<std::string>& roots()
{
    static std::vector<std::string> folders;
    return folders;
}

EngineInstance::EngineInstance()
{
    device = alcOpenDevice(nullptr);
    if (!device)
        return;
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGetError();
    alGenSources(AudioEngine::kSourceCount, sources.data());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        runtimeLog(LogLevel::Error, "%s:Generating sources FAILED! error = %x.", "void tolvan::audio::iOSAudioEngine::init()", error);
        sources.fill(0);
        return;
    }
    for (ALuint source : sources)
        sourceInUse[source] = false;
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        pauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
        resumeDevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    }
    // The audio session of a desktop: sound holds while the application is not in front.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    activeObserver = center.addObserver(kApplicationDidBecomeActiveNotification,
                                        [](const Notification&) { AudioEngine::setHeld(AudioHold::Application, false); });
    inactiveObserver = center.addObserver(kApplicationWillResignActiveNotification,
                                          [](const Notification&) { AudioEngine::setHeld(AudioHold::Application, true); });
    if (ApplicationState::state() != ApplicationState::Active)
        AudioEngine::setHeld(AudioHold::Application, true);
}

EngineInstance::~EngineInstance()
{
    if (context) {
        if (!sourceInUse.empty())
            alDeleteSources(AudioEngine::kSourceCount, sources.data());
        // Queued tasks go first: the decode tasks among them can no longer run.
        scheduler.discardAll();
        caches.clear();
        sourceInUse.clear();
        players.clear();
        playingPlayers.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device)
        alcCloseDevice(device);
}

void logAlError(const char* function, AudioPlayer* player)
{
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        runtimeLog(LogLevel::Error, "%s: audio id = %p, error = %x", function, static_cast<void*>(player), error);
}

bool insideRoot(const std::filesystem::path& path, const std::string& root)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
    if (error || base.empty())
        return false;
    std::filesystem::path relative = path.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

int AudioEngine::lazyInit()
{
    if (engine())
        return 0;
    engine().reset(new EngineInstance);
    // The application's hold follows its state, read as the engine starts; the runtime's
    // pause is the one asked for before.
    if (onDemand().held & static_cast<unsigned>(AudioHold::Player))
        setHeld(AudioHold::Player, true);
    onDemand().held = 0;
    return 1;
}

bool AudioEngine::exists() { return engine() != nullptr; }

void AudioEngine::setStartOnDemand(bool on) { onDemand() = {on, 0}; }

void AudioEngine::setRoots(std::vector<std::string> folders) { roots() = std::move(folders); }

std::string AudioEngine::resolvePath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    std::string full = path[0] == '/' ? path : getResourcePath() + "/" + path;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(full, error);
    if (error)
        return {};
    std::vector<std::string> allowed = roots();
    if (allowed.empty())
        allowed = {getResourcePath(), AppPaths::libraryDir(), AppPaths::documentsDir()};
    for (const std::string& root : allowed) {
        if (insideRoot(resolved, root))
            return resolved.string();
    }
    runtimeLog(LogLevel::Warning, "Audio path outside the game's folders: %s", path.c_str());
    return {};
}

AudioPlayer* AudioEngine::createPlayer(AudioPlayerOwner* owner)
{
    if (!demandEngine())
        return nullptr;
    AudioPlayer* player = new (std::nothrow) AudioPlayer(owner);
    if (!player)
        return nullptr;
    std::lock_guard<std::mutex> guard(engine()->engineLock);
    engine()->players.insert(player);
    return player;
}

void AudioEngine::destroyPlayer(AudioPlayer* player)
{
    if (!player)
        return;
    if (engine()) {
        if (player->source_ != AudioPlayer::kNoSource)
            releaseSource(player, kPauseFunction);
        engine()->players.erase(player);
    }
    // After the engine's end the player was detached from every OpenAL object and cache.
    delete player;
}

AudioCache* AudioEngine::preload(const std::string& path, AudioPlayer* player)
{
    if (!demandEngine())
        return nullptr;
    EngineInstance& instance = *engine();
    auto found = instance.caches.find(path);
    AudioCache* cache = nullptr;
    bool created = false;
    if (found != instance.caches.end()) {
        cache = found->second.get();
    } else {
        cache = instance.caches.emplace(path, std::make_unique<AudioCache>(resolvePath(path))).first->second.get();
        created = true;
        std::shared_ptr<const std::atomic<bool>> destroyed = cache->destroyedFlag();
        instance.scheduler.post([cache, destroyed] {
            if (*destroyed || !engine()) {
                return;
            }
            cache->readDataTask(engine()->scheduler);
        });
    }
    if (player) {
        AudioCache::Subscriber waiter{player->liveness(), [player, cache] {
            player->owner()->dispatchAudioEvent(player, cache->state() == AudioCacheState::Ready ? AudioEvent::Canplay
                                                                                                : AudioEvent::Error);
        }};
        if (created) {
            cache->addLoadWaiter(std::move(waiter));
        } else {
            std::shared_ptr<const std::atomic<bool>> destroyed = cache->destroyedFlag();
            instance.scheduler.post([cache, destroyed, waiter = std::move(waiter)]() mutable {
                if (!*destroyed)
                    cache->addLoadWaiter(std::move(waiter));
            });
        }
    }
    return cache;
}

void AudioEngine::findFreeSource(AudioPlayer* player)
{
    EngineInstance& instance = *engine();
    for (ALuint source : instance.sources) {
        // 100 is the player's "no source"; a source of that name could never be told apart.
        if (source == AudioPlayer::kNoSource || instance.sourceInUse.count(source) == 0 || instance.sourceInUse[source])
            continue;
        player->source_ = source;
        player->sourceAssigned_ = true;
        instance.sourceInUse[source] = true;
        return;
    }
}

void AudioEngine::playAudio(AudioPlayer* player)
{
    if (!engine() || !player)
        return;
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        runtimeLog(LogLevel::Error, "%s: An error occured. Error code : %x.", kPlayFunction, error);
    EngineInstance& instance = *engine();
    if (!instance.device)
        return;
    player->stopped_ = false;
    if (player->source_ == AudioPlayer::kNoSource) {
        findFreeSource(player);
        if (player->source_ == AudioPlayer::kNoSource) {
            // The element would otherwise believe it plays, with no sound and no end.
            postEvent(player, AudioEvent::Error);
            return;
        }
    }
    if (!player->cache_) {
        auto found = instance.caches.find(player->filePath_);
        if (found != instance.caches.end())
            player->cache_ = found->second.get();
    }
    if (!player->cache_) {
        releaseSource(player, kPlayFunction);
        return;
    }
    instance.playingPlayers.insert(player);
    player->cache_->addPlayCallback({player->liveness(), [player] { startPlayer(player); }});
}

void AudioEngine::startPlayer(AudioPlayer* player)
{
    if (!engine() || player->source_ == AudioPlayer::kNoSource)
        return;
    AudioCache* cache = player->cache_;
    bool started = false;
    if (cache && !*cache->destroyedFlag() && cache->state() == AudioCacheState::Ready) {
        std::lock_guard<std::mutex> guard(engine()->engineLock);
        started = player->play2d();
    }
    if (!started) {
        // A failed start gives its source back at once instead of holding it until a pause.
        player->failed_ = true;
        releaseSource(player, kPlayFunction);
    }
}

void AudioEngine::releaseSource(AudioPlayer* player, const char* function)
{
    EngineInstance& instance = *engine();
    alSourcei(player->source_, AL_LOOPING, AL_FALSE);
    logAlError(function, player);
    player->stopPlayback();
    instance.sourceInUse[player->source_] = false;
    player->source_ = AudioPlayer::kNoSource;
    std::lock_guard<std::mutex> guard(instance.engineLock);
    instance.playingPlayers.erase(player);
}

void AudioEngine::pauseAudio(AudioPlayer* player)
{
    if (!player || !engine() || player->source_ == AudioPlayer::kNoSource)
        return;
    if (player->cache_ && !player->cache_->loadDone())
        return;
    releaseSource(player, kPauseFunction);
}

void AudioEngine::stopAudio(AudioPlayer* player, bool)
{
    if (!player)
        return;
    player->loop_ = false;
    if (!engine() || player->source_ == AudioPlayer::kNoSource)
        return;
    // Stop means silence: the source stops now, so no end (and no loop restart) follows.
    releaseSource(player, kStopFunction);
}

void AudioEngine::update(float)
{
    if (!engine())
        return;
    EngineInstance& instance = *engine();
    std::vector<AudioPlayer*> finished;
    {
        std::lock_guard<std::mutex> guard(instance.engineLock);
        for (AudioPlayer* player : instance.playingPlayers) {
            if (player->checkFinished())
                finished.push_back(player);
        }
    }
    for (AudioPlayer* player : finished) {
        postEvent(player, AudioEvent::End);
        releaseSource(player, kUpdateFunction);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!instance.held && now >= instance.nextTimeUpdate) {
        instance.nextTimeUpdate = now + kTimeUpdateInterval;
        for (AudioPlayer* player : instance.playingPlayers) {
            if (player->ready())
                postEvent(player, AudioEvent::TimeUpdate);
        }
    }
    instance.scheduler.runAll();
}

void AudioEngine::postEvent(AudioPlayer* player, AudioEvent event)
{
    std::weak_ptr<const void> alive = player->liveness();
    engine()->scheduler.post([player, alive, event] {
        if (!alive.expired())
            player->owner()->dispatchAudioEvent(player, event);
    });
}

void AudioEngine::setHeld(AudioHold reason, bool held)
{
    if (!engine()) {
        if (onDemand().on)
            onDemand().held = held ? onDemand().held | static_cast<unsigned>(reason)
                                   : onDemand().held & ~static_cast<unsigned>(reason);
        return;
    }
    EngineInstance& instance = *engine();
    const unsigned before = instance.held;
    if (held)
        instance.held |= static_cast<unsigned>(reason);
    else
        instance.held &= ~static_cast<unsigned>(reason);
    if (!instance.device || (before != 0) == (instance.held != 0))
        return;
    if (instance.held) {
        if (instance.pauseDevice)
            instance.pauseDevice(instance.device);
    } else {
        // Back in front: the context is made current again before mixing resumes.
        alcMakeContextCurrent(instance.context);
        if (instance.resumeDevice)
            instance.resumeDevice(instance.device);
    }
}

bool AudioEngine::held() { return engine() ? engine()->held != 0 : onDemand().held != 0; }

void AudioEngine::end()
{
    if (!engine())
        return;
    // Every player lets go of its source, thread, buffers and cache while OpenAL still
    // runs; the elements keep their players, which later calls find detached.
    for (AudioPlayer* player : engine()->players) {
        player->loop_ = false;
        player->detach();
    }
    engine().reset();
}

} // namespace tolvan::audio
