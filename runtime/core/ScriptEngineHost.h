#pragma once
// What the script engine asks of the runtime context that owns it: options, the mode, and
// where reports go (FPS panel log, native interface events). The runtime context implements
// it; tests use a small stand-in.

#include <string>

namespace tolvan {

class NativeObject;
struct ScriptBindingTable;

class ScriptEngineHost {
public:
    virtual ~ScriptEngineHost() = default;

    // The script world's bindings: tolvan_native's functions and the class rows. Without a
    // table, tolvan_native starts empty.
    virtual const ScriptBindingTable* scriptBindings() const { return nullptr; }
    // A runtime option read as a bool ("YES"/"TRUE" in any case, or "1").
    virtual bool boolOption(const char* key) const = 0;
    virtual bool isMiniGame() const = 0;
    virtual void setNativeRender(bool on) {}
    // The FPS panel's log (type 2: errors).
    virtual void sendFpsLog(int type, const std::string& text) {}
    // The native interface "@onJSError" with a script error's full text.
    virtual void sendJsErrorEvent(const std::string& text) {}
    // Any other native interface event ("@enableConsole").
    virtual void callNativeInterface(const std::string& name, const std::string& value) {}
    // The context's DOM parser, handed to scripts as tolvan_native.DomParser (browser mode).
    virtual NativeObject* domParser() { return nullptr; }
    // A script path resolved to a local file (the resource resolver).
    virtual std::string resolveScriptPath(const std::string& path) { return path; }
    // Records of the remote console; nothing consumes them yet.
    virtual void remoteConsoleSink(const std::string& json) {}
};

} // namespace tolvan
