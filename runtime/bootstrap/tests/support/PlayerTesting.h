#pragma once
// A headless player for tests: EGL surfaceless GL, a temporary app home, a recorder of the
// runtime's events, and script functions that let a test script register the frame tick
// and clear the screen.

#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvan {
class Player;
class RuntimeContext;
}

namespace tolvan::test {

using Rgba = std::array<uint8_t, 4>;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the options, initialises the player headless at 64x48 and starts it.
    void startPlayer(const std::map<std::string, std::string>& options = {});
    Player& player();
    RuntimeContext& context();
    // Evaluates a script in the runtime's global context; the test functions
    // testSetTick(fn) and testClear(r, g, b, a) (0-1, marks the screen drawn) are installed.
    std::string evaluate(const std::string& script);
    // Runs one frame.
    void frame();
    // Frames until `condition` (a script expression) holds; false when it never did.
    bool runFramesUntil(const std::string& condition, int maxFrames = 1500);
    // The pixel at (x, y) of the frame the screen presented last (what it shows).
    Rgba screenPixel(int x, int y);
    // Events received by the native handlers "@onState", "@onError" and "@onJSError".
    std::vector<std::pair<std::string, std::string>> events;

    std::unique_ptr<TempHome> home;

    // testSetTick and testClear in the current script context (again after a reload).
    void installTestFunctions();
};

} // namespace tolvan::test
