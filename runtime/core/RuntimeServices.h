#pragma once
// The services behind the system rows of tolvan_native that are more than a forward: the
// user-agent string, the system-information JSON, Base64 text conversion, the script
// console line, the keep-screen-on switch and the two option switches of the renderer.
// Main thread, except the user agent, which any thread may read.

#include <string>

namespace tolvan {

// Built once per process: names Linux and the processor architecture.
const std::string& userAgent();
// The device model name (the platform row): what the machine is, not who it is.
std::string platformModelName();
// A fresh compact JSON object on every call.
std::string systemInfoJson();
// Encoding: the text's code points as Latin-1 bytes in Base64, or "" when one is above
// 255. Decoding: each decoded byte as the code point of that value, written as UTF-8.
std::string btoaAtob(const std::string& text, bool encode);
// Levels 0-3 write one console line ("JS:DEBUG" .. "JS:ERROR"); any other level nothing.
void scriptConsoleLog(int level, const std::string& text);
void setKeepScreenOn(bool on);
// The options "nativeRender" and "nativeGLBatch" read as booleans, false when absent.
bool nativeRenderSwitch();
bool glBatchSwitch();

} // namespace tolvan
