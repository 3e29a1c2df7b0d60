#pragma once
// One particle of a gravity emitter. Times are in milliseconds, rotation in degrees.

namespace tolvan {

struct GravityParticle {
    float x = 0;
    float y = 0;
    float scale = 1;
    float rotation = 0;
    float alpha = 1;
    float currentTime = 0;
    float totalTime = 1000;
    float blendMode = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    float startX = 0;
    float startY = 0;
    float velocityX = 0;
    float velocityY = 0;
    float radialAcceleration = 0;
    float tangentialAcceleration = 0;
    // Per millisecond.
    float rotationDelta = 0;
    float scaleDelta = 0;
    float alphaDelta = 0;
};

} // namespace tolvan
