#include "tools/headless/HeadlessOptions.h"

#include <cstdlib>
#include <cstring>

namespace tolvan {
namespace {

bool parsePositiveInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    if (*end || value <= 0 || value > 1 << 16)
        return false;
    out = int(value);
    return true;
}

} // namespace

const char* headlessUsage()
{
    return "usage: tolvan-headless [--mode browser|minigame] [--size WIDTHxHEIGHT] [--option KEY=VALUE]...\n"
           "                       [--frames N] [--count-from starting|running] [--screenshot FILE.png]\n"
           "                       [--timeout SECONDS] [--bench] [--channel] [--host FILE.json] [--fps-panel] ENTRY\n";
}

bool parseHeadlessArguments(int argc, const char* const* argv, HeadlessOptions& out, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--mode") {
            if (!value(text))
                return false;
            if (text != "browser" && text != "minigame") {
                error = "--mode is browser or minigame, not " + text;
                return false;
            }
            out.miniGame = text == "minigame";
        } else if (arg == "--size") {
            if (!value(text))
                return false;
            const size_t x = text.find('x');
            if (x == std::string::npos || !parsePositiveInt(text.substr(0, x), out.width) ||
                !parsePositiveInt(text.substr(x + 1), out.height)) {
                error = "--size is WIDTHxHEIGHT, not " + text;
                return false;
            }
        } else if (arg == "--option") {
            if (!value(text))
                return false;
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--option is KEY=VALUE, not " + text;
                return false;
            }
            out.options[text.substr(0, equals)] = text.substr(equals + 1);
        } else if (arg == "--frames") {
            if (!value(text))
                return false;
            if (!parsePositiveInt(text, out.frames)) {
                error = "--frames is a positive number, not " + text;
                return false;
            }
        } else if (arg == "--count-from") {
            if (!value(text))
                return false;
            if (text != "starting" && text != "running") {
                error = "--count-from is starting or running, not " + text;
                return false;
            }
            out.countFromRunning = text == "running";
        } else if (arg == "--screenshot") {
            if (!value(out.screenshot))
                return false;
        } else if (arg == "--timeout") {
            if (!value(text))
                return false;
            char* end = nullptr;
            out.timeoutSeconds = strtod(text.c_str(), &end);
            if (*end || text.empty() || !(out.timeoutSeconds > 0)) {
                error = "--timeout is a positive number of seconds, not " + text;
                return false;
            }
        } else if (arg == "--bench") {
            out.bench = true;
        } else if (arg == "--channel") {
            out.channel = true;
        } else if (arg == "--host") {
            if (!value(out.hostScript))
                return false;
        } else if (arg == "--fps-panel") {
            out.fpsPanel = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (out.entry.empty()) {
            out.entry = arg;
        } else {
            error = "one ENTRY only";
            return false;
        }
    }
    if (out.entry.empty()) {
        error = "ENTRY is missing";
        return false;
    }
    return true;
}

} // namespace tolvan
