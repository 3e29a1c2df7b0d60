#pragma once
// The web engine behind the SDK's web views, made ready on the main thread before anything
// else in the process starts JavaScriptCore (the game's script engine is the same library).
// The engine does its main-thread work on the main loop of the thread it takes for the main
// one; when the game's engine is started first, that loop is a private one that nobody runs,
// and every web view of the process stays blank.

namespace tolvan {

class WebEngine {
public:
    // Main thread only, before the first script engine starts; later calls do nothing.
    static void prepare();
};

} // namespace tolvan
