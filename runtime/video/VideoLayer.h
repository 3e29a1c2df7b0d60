#pragma once
// The living video elements, in the order they were made: the player raises their events
// once a frame and draws their pictures over the game. GL textures of elements that went away
// are deleted at the next draw, with the screen context current. Main thread only.

#include <cstdint>

namespace tolvan {

class GLContextBase;
class NativeVideo;

class VideoLayer {
public:
    static void add(NativeVideo* video);
    static void remove(NativeVideo* video);
    static void retireTexture(uint32_t texture);
    // Raises each element's events; a listener may make or drop elements meanwhile.
    static void update();
    // Draws every element with a picture; false when none drew.
    static bool draw(GLContextBase& screen);
    // Deletes the layer's GL objects; the screen context must be current.
    static void release();
};

} // namespace tolvan
