#pragma once
// A gravity particle emitter configured by numbered slots. While running it sits on the
// per-frame callback list, which emits, moves and retires its particles.

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "runtime/graphics/displaylist/BitmapDataLink.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/GravityParticle.h"
#include "runtime/graphics/displaylist/TextureRegion.h"

namespace tolvan {

class FrameCallbackList;

class ParticleNode : public DisplayNode {
public:
    static constexpr int kSlotCount = 36;
    // However many particles a script asks for, an emitter keeps at most this many alive.
    static constexpr int kParticleCap = 10000;

    explicit ParticleNode(FrameCallbackList& callbacks);
    ~ParticleNode() override;

    void measureContentBounds(DisplayRect& out) override;

    // `values` holds `count` floats: pairs of {slot index, value}.
    void setConfig(const float* values, int32_t count);
    void startEmitter();
    void stopEmitter(bool clear);
    void updateEmitter(float elapsedMs);
    void setTexture(BitmapDataRecord* data) { bitmapData.set(data); }
    void seedRandom(uint32_t seed) { random_.seed(seed); }
    bool isRunning() const { return running; }

    TextureRegion region;
    int32_t maxParticles = 200;
    int32_t liveCount = 0;
    float emissionTimer = 0;
    float emissionInterval = 0;
    float emitterX = 0;
    float emitterY = 0;
    float remainingDuration = -1;
    bool hasDuration = false;
    bool running = false;
    DisplayRect emitterBounds;
    DisplayRect lastBounds;
    BitmapDataLink bitmapData;
    std::vector<std::unique_ptr<GravityParticle>> pool;
    std::vector<std::unique_ptr<GravityParticle>> particles;
    std::array<float, kSlotCount> slots{};

private:
    float randomValue(int baseSlot) { return varied(slots[size_t(baseSlot)], slots[size_t(baseSlot) + 1]); }
    float varied(float base, float variance);
    void emitOne();
    void initParticle(GravityParticle& p);
    void advanceParticle(GravityParticle& p, float elapsedMs);
    void leaveCallbackList();

    FrameCallbackList& callbacks_;
    uint64_t callbackToken_ = 0;
    std::minstd_rand random_;
};

} // namespace tolvan
