#pragma once
// The text input boxes' class-level entry: the player makes the boxes over its root view,
// the scripts drive them through TextInputOp, and the boxes report edits and the end of
// editing to the scripts through the hooks "updateTextFromNative" and
// "exitEditboxEdittingFromNative" on tolvan_native. Main thread only.

#include <string>

namespace tolvan {

class InputBoxImp;

class InputBox {
public:
    // `rootView` is the window's overlay, or null for a headless run (no boxes).
    static void initWithRootView(void* rootView);
    static void enterEditing(const std::string& config, bool multiLine);
    static void exitEditing();
    static void updateConfig(const std::string& config, bool multiLine);
    static void updateText(const std::string& text);
    static void updateBound(const std::string& config);
    static double getInputBoxBottomY();
    static void destroy();
    static InputBoxImp* imp();
};

} // namespace tolvan
