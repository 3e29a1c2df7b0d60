#include <cmath>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "support/RecordingOwner.h"

namespace tolvan {
namespace {

struct ParticleFixture : ::testing::Test {
    // `pairs` are {slot, value}.
    ParticleNode* emitter(std::vector<float> pairs, testing::RecordingOwner* owner = nullptr, bool start = true)
    {
        auto* node = static_cast<ParticleNode*>(list.createNode(10, owner));
        node->seedRandom(42);
        node->setConfig(pairs.data(), int32_t(pairs.size()));
        if (start)
            node->startEmitter();
        return node;
    }
    void frames(int count, float ms = 16)
    {
        for (int i = 0; i < count; ++i)
            list.frameCallbacks().run(ms);
    }
    // Script owners outlive the display list, as script objects outlive their natives.
    testing::RecordingOwner limited, endless, stillborn, first;
    DisplayList list;
};

TEST_F(ParticleFixture, EmissionIsPacedByTheInterval)
{
    // 200 particles over a 1000 ms lifespan: one every 5 ms.
    ParticleNode* node = emitter({2, -1, 3, 200, 10, 1000, 11, 100});
    EXPECT_FLOAT_EQ(node->emissionInterval, 5);
    frames(1);
    EXPECT_EQ(node->liveCount, 4); // timer 16, 11, 6, 1, then -4
    frames(1);
    EXPECT_EQ(node->liveCount, 7); // 12, 7, 2
    frames(200);
    EXPECT_LE(node->liveCount, 200);
    EXPECT_GT(node->liveCount, 150);
}

TEST_F(ParticleFixture, CompletionComesOnceAndNeverForEndlessEmitters)
{
    ParticleNode* burst = emitter({2, 0, 3, 200, 10, 100, 35, 10}, &limited);
    EXPECT_EQ(burst->liveCount, 10);
    frames(4);
    EXPECT_EQ(burst->liveCount, 10); // no more after the burst
    frames(20);
    EXPECT_EQ(burst->liveCount, 0);
    EXPECT_EQ(limited.calls, std::vector<std::string>{"oncomplete"});
    EXPECT_FALSE(burst->isRunning());

    emitter({2, -1, 3, 10, 10, 20}, &endless);
    frames(100);
    EXPECT_TRUE(endless.calls.empty());

    // Zero or negative lifespans retire at the next update and complete.
    ParticleNode* dead = emitter({2, 0, 3, 5, 10, 0, 35, 3}, &stillborn, false);
    dead->emissionInterval = 1; // started by hand: the interval alone would keep it idle
    dead->startEmitter();
    frames(1);
    EXPECT_EQ(dead->liveCount, 0);
    EXPECT_EQ(stillborn.calls.size(), 1u);
}

TEST_F(ParticleFixture, AParticleTravelsSpeedTimesItsLifespan)
{
    // 100 px/s for 100 ms, straight along x: 10 px, however the frames fall.
    ParticleNode* node = emitter({2, -1, 3, 1, 8, 100, 10, 100, 35, 1}, nullptr, false);
    ASSERT_EQ(node->particles.size(), 1u);
    GravityParticle* particle = node->particles[0].get();
    node->startEmitter();
    frames(1, 60);
    EXPECT_NEAR(particle->x, 6, 1e-4);
    frames(1, 60);
    EXPECT_NEAR(particle->x, 10, 1e-4);
    EXPECT_TRUE(std::isfinite(particle->scale));
    EXPECT_TRUE(std::isfinite(particle->scaleDelta));
}

TEST_F(ParticleFixture, HugeCountsAndTinyIntervalsAreCapped)
{
    ParticleNode* node = emitter({2, -1, 3, 1e9f, 10, 1e-3f});
    EXPECT_EQ(node->maxParticles, ParticleNode::kParticleCap);
    frames(1);
    EXPECT_LE(node->liveCount, ParticleNode::kParticleCap);
    frames(1, NAN);
    frames(1, INFINITY);
    EXPECT_LE(node->liveCount, ParticleNode::kParticleCap);
}

TEST_F(ParticleFixture, OnCompleteMayReleaseEmitters)
{
    ParticleNode* a = emitter({2, 0, 3, 10, 10, 10, 35, 1}, &first);
    ParticleNode* b = emitter({2, -1, 3, 10, 10, 1000});
    const int32_t aId = int32_t(a->id);
    const int32_t bId = int32_t(b->id);
    // a completes in the first frames and releases b (later in the same walk) and itself.
    first.onCall = [&] {
        list.releaseNode(bId);
        list.releaseNode(aId);
    };
    frames(3);
    EXPECT_EQ(list.node(aId), nullptr);
    EXPECT_EQ(list.node(bId), nullptr);
    EXPECT_EQ(list.frameCallbacks().size(), 0u);
}

TEST_F(ParticleFixture, BoundsRotateInDegrees)
{
    auto* node = static_cast<ParticleNode*>(list.createNode(10, nullptr));
    node->setTexture(list.createBitmapData(nullptr));
    node->region.bitmapWidth = 10;
    node->region.bitmapHeight = 20;
    node->region.textureWidth = 10;
    const float pairs[] = {2, -1, 3, 5, 10, 1000, 14, 10, 16, 10, 18, 90, 20, 90, 26, 1, 28, 1, 35, 1};
    node->setConfig(pairs, 20);
    DisplayRect bounds;
    node->measureContentBounds(bounds);
    // A 10 x 20 picture turned a quarter: 20 wide, 10 high, around the particle (integer
    // bounds, so within a pixel).
    EXPECT_NEAR(bounds.x, -10, 1);
    EXPECT_NEAR(bounds.y, -5, 1);
    EXPECT_NEAR(bounds.width, 20, 2);
    EXPECT_NEAR(bounds.height, 10, 2);
}

TEST_F(ParticleFixture, StopWithClearEmptiesTheEmitter)
{
    ParticleNode* node = emitter({2, -1, 3, 200, 10, 1000, 31, 0, 32, 0, 33, 50, 34, 60});
    EXPECT_EQ(node->maskRect.width, 50);
    frames(2);
    node->stopEmitter(false);
    const int32_t live = node->liveCount;
    frames(3);
    EXPECT_EQ(node->liveCount, live); // frozen off the list
    node->stopEmitter(true);
    EXPECT_EQ(node->liveCount, 0);
    EXPECT_EQ(node->maskRect.width, 0);
}

} // namespace
} // namespace tolvan
