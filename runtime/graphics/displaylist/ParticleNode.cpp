#include "runtime/graphics/displaylist/ParticleNode.h"

#include <algorithm>
#include <cmath>

#include "runtime/graphics/displaylist/CheckedNumbers.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"
#include "runtime/graphics/displaylist/FrameCallbackList.h"

namespace tolvan {

ParticleNode::ParticleNode(FrameCallbackList& callbacks)
    : DisplayNode(NodeKind::Particle)
    , callbacks_(callbacks)
{
}

ParticleNode::~ParticleNode() { leaveCallbackList(); }

void ParticleNode::leaveCallbackList()
{
    if (callbackToken_)
        callbacks_.remove(callbackToken_);
    callbackToken_ = 0;
}

float ParticleNode::varied(float base, float variance)
{
    const double r = double(random_() - random_.min());
    return float(base + variance * (2 * r / 2147483647.0 - 1));
}

void ParticleNode::setConfig(const float* values, int32_t count)
{
    for (int32_t i = 0; i + 1 < count; i += 2) {
        const float index = values[i];
        if (!(index >= 0 && index < kSlotCount))
            continue;
        const size_t slot = size_t(index);
        const float value = values[i + 1];
        slots[slot] = value;
        if (slot == 2) {
            remainingDuration = value;
            hasDuration = std::fabs(value + 1) > 1e-7f;
        } else if (slot == 30) {
            slots[slot] = float(clampedInt(value, INT32_MIN, INT32_MAX, 0));
        }
    }
    emitterX = slots[0];
    emitterY = slots[1];
    const float interval = slots[10] / slots[3];
    emissionInterval = std::isfinite(interval) ? interval : 0;
    maxParticles = slots[3] >= 0 && slots[3] < kParticleCap ? int32_t(slots[3]) : (slots[3] >= kParticleCap ? kParticleCap : 0);
    if (slots[33] > 0 && slots[34] > 0) {
        emitterBounds = {slots[31], slots[32], slots[33], slots[34]};
        maskRect = emitterBounds;
    }
    const float initial = slots[35] > 0 ? std::min(slots[35], float(kParticleCap)) : 0;
    while (liveCount < int32_t(initial) && liveCount < maxParticles)
        emitOne();
}

void ParticleNode::emitOne()
{
    std::unique_ptr<GravityParticle> particle;
    if (pool.empty()) {
        particle = std::make_unique<GravityParticle>();
    } else {
        particle = std::move(pool.back());
        pool.pop_back();
        *particle = GravityParticle();
    }
    initParticle(*particle);
    particles.push_back(std::move(particle));
    ++liveCount;
}

void ParticleNode::initParticle(GravityParticle& p)
{
    p.currentTime = 0;
    const float life = randomValue(10);
    p.totalTime = std::max(life, 0.0f);
    if (!(life > 0))
        return;
    p.x = varied(emitterX, slots[4]);
    p.y = varied(emitterY, slots[5]);
    p.startX = emitterX;
    p.startY = emitterY;
    const float angle = randomValue(12) * 3.1415927f / 180;
    const float speed = randomValue(8);
    p.velocityX = std::cos(angle) * speed;
    p.velocityY = std::sin(angle) * speed;
    p.radialAcceleration = randomValue(22);
    p.tangentialAcceleration = randomValue(24);
    const float startSize = std::max(randomValue(14), 0.1f);
    const float endSize = std::max(randomValue(16), 0.1f);
    // Before a texture region arrives sizes have no texture to relate to: scale 1, no change.
    const float textureWidth = region.textureWidth;
    if (textureWidth > 0) {
        p.scale = startSize / textureWidth;
        p.scaleDelta = (endSize - startSize) / life / textureWidth;
    }
    p.rotation = randomValue(18);
    p.rotationDelta = (randomValue(20) - p.rotation) / life;
    p.alpha = randomValue(26);
    p.alphaDelta = (randomValue(28) - p.alpha) / life;
    p.blendMode = slots[30];
    blendMode = clampedInt(slots[30], INT32_MIN, INT32_MAX, 0);
}

void ParticleNode::advanceParticle(GravityParticle& p, float elapsedMs)
{
    // The step never runs past the particle's life; the caller advances its clock.
    const float s = std::max(std::min(elapsedMs, p.totalTime - p.currentTime), 0.0f) / 1000;
    const float dx = p.x - p.startX;
    const float dy = p.y - p.startY;
    const float d = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
    const float rx = dx / d;
    const float ry = dy / d;
    p.velocityX += s * (slots[6] + p.radialAcceleration * rx - p.tangentialAcceleration * ry);
    p.velocityY += s * (slots[7] + p.radialAcceleration * ry + p.tangentialAcceleration * rx);
    p.x += s * p.velocityX;
    p.y += s * p.velocityY;
    p.scale = std::max(p.scale + s * p.scaleDelta * 1000, 0.0f);
    p.rotation += s * p.rotationDelta * 1000;
    p.alpha += s * p.alphaDelta * 1000;
}

void ParticleNode::startEmitter()
{
    if (running || !(emissionInterval > 0))
        return;
    running = true;
    callbackToken_ = callbacks_.add([this](float elapsed) { updateEmitter(elapsed); });
}

void ParticleNode::stopEmitter(bool clear)
{
    remainingDuration = 0;
    if (clear) {
        particles.clear();
        pool.clear();
        liveCount = 0;
        maskRect = {};
    }
    leaveCallbackList();
    running = false;
}

void ParticleNode::updateEmitter(float dt)
{
    if (!std::isfinite(dt) || dt < 0)
        return;
    if (!(hasDuration && remainingDuration <= 0)) {
        emissionTimer += dt;
        // A frame can emit no more than the emitter holds: a tiny interval or a long frame
        // must not spin here.
        int steps = 0;
        while (emissionTimer > 0 && steps <= maxParticles) {
            if (liveCount < maxParticles)
                emitOne();
            emissionTimer -= emissionInterval;
            ++steps;
        }
        if (emissionTimer > 0)
            emissionTimer = 0;
        if (remainingDuration > 0)
            remainingDuration = std::max(remainingDuration - dt, 0.0f);
    }
    size_t kept = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        GravityParticle& p = *particles[i];
        if (p.currentTime < p.totalTime) {
            advanceParticle(p, dt);
            p.currentTime += dt;
            particles[kept++] = std::move(particles[i]);
        } else {
            pool.push_back(std::move(particles[i]));
            --liveCount;
        }
    }
    particles.resize(kept);
    if (liveCount == 0 && std::fabs(remainingDuration) <= 1e-7f) {
        leaveCallbackList();
        running = false;
        // Last: the script may release this node from inside the call.
        if (owner)
            owner->callScriptMethod("oncomplete");
    }
}

void ParticleNode::measureContentBounds(DisplayRect& out)
{
    if (emitterBounds.width > 0 && emitterBounds.height > 0) {
        out = emitterBounds;
        return;
    }
    if (particles.empty() || !bitmapData.get()) {
        if (lastBounds.width > 0 && lastBounds.height > 0) {
            out = lastBounds;
            lastBounds = {};
        } else {
            out = {};
        }
        return;
    }
    const float tw = std::ceil(region.bitmapWidth);
    const float th = std::ceil(region.bitmapHeight);
    const float halfW = float(clampedInt(tw, INT32_MIN, INT32_MAX, 0) / 2);
    const float halfH = float(clampedInt(th, INT32_MIN, INT32_MAX, 0) / 2);
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& particle : particles) {
        const GravityParticle& p = *particle;
        DisplayMatrix m{p.scale, 0, 0, p.scale, p.x, p.y};
        // Rotation is in degrees, as the renderer draws it.
        if (std::fmod(std::trunc(p.rotation), 360.0f) != 0) {
            const float radians = p.rotation * 0.017453292f;
            m.a = std::cos(radians) * p.scale;
            m.b = std::sin(radians) * p.scale;
            m.c = -std::sin(radians) * p.scale;
            m.d = std::cos(radians) * p.scale;
        }
        m.tx -= m.a * halfW + m.c * halfH;
        m.ty -= m.b * halfW + m.d * halfH;
        const DisplayRect box = m.transformRect({0, 0, tw, th});
        if (!any) {
            left = box.x;
            top = box.y;
            right = box.x + box.width;
            bottom = box.y + box.height;
            any = true;
        } else {
            left = std::min(left, box.x);
            top = std::min(top, box.y);
            right = std::max(right, box.x + box.width);
            bottom = std::max(bottom, box.y + box.height);
        }
    }
    out = {left, top, right - left, bottom - top};
    lastBounds = out;
}

} // namespace tolvan
