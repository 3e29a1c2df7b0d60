#pragma once
// The headless runner's command line:
//   tolvan-headless [--mode browser|minigame] [--size WIDTHxHEIGHT] [--option KEY=VALUE]...
//                   [--frames N] [--count-from starting|running] [--screenshot FILE.png]
//                   [--timeout SECONDS] [--bench] [--channel] [--host FILE.json] [--fps-panel] ENTRY

#include <map>
#include <string>

namespace tolvan {

struct HeadlessOptions {
    bool miniGame = false;
    int width = 1280;
    int height = 720;
    std::map<std::string, std::string> options;
    int frames = -1; // -1: until the time-out
    // Frames count from the game's load (state "starting"), or, with this, from the first
    // frame it drew (state "running"): however long a slow machine takes to get there, the
    // frames asked for are frames after it.
    bool countFromRunning = false;
    std::string screenshot;
    double timeoutSeconds = 30;
    bool bench = false;
    // The channel bridge answers the game's "callNative" messages, as in the app.
    bool channel = false;
    // The mini-game host's scripted answers (HostScript).
    std::string hostScript;
    // The developer panel (frame rates, draw calls, on-screen log) over the game.
    bool fpsPanel = false;
    std::string entry;
};

// False with `error` set for a command line that cannot be run.
bool parseHeadlessArguments(int argc, const char* const* argv, HeadlessOptions& out, std::string& error);
const char* headlessUsage();

} // namespace tolvan
