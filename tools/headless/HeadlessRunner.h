#pragma once
// Runs the player and its context on the headless GL back end: prints every runtime event
// and script console line to standard output, one a line, runs the asked number of frames
// (counted from the moment the game has loaded, that is from the state "starting" on),
// writes a screenshot and frame statistics when asked (the times from process start to the
// first counted frame and to the first frame that drew, -1 when none did), and answers the exit status:
// 0 when the frames ran (or the time-out ended an open-ended run), 2 on a load error,
// 3 on a time-out before the frames ran, 4 without GL, 5 when the screenshot failed.

#include "tools/headless/HeadlessOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvan {

enum HeadlessExit : int {
    HeadlessOk = 0,
    HeadlessUsage = 1,
    HeadlessLoadError = 2,
    HeadlessTimeout = 3,
    HeadlessNoGL = 4,
    HeadlessScreenshotFailed = 5,
};

int runHeadless(const HeadlessOptions& options);

// Writes `width` x `height` RGBA pixels whose first row is the bottom one (GL's order) as a PNG.
bool writeRgbaPng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height);

} // namespace tolvan
