#pragma once
// One native text box of the input boxes: the platform box placed from a script's
// configuration, its length limit, and the reports of its text. The script hears of each
// edit once, with the text as the box then holds it (already cut to the limit), and hears
// the final text when editing ends if that differs from the last report; text the script set
// itself is not echoed back. Main thread only.

#include "platform/TextBoxView.h"
#include "runtime/bootstrap/InputBoxConfig.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class TextInputBox {
public:
    using Report = std::function<void(const std::string&)>;

    // `rootView` is the window's overlay; `report` hands a text to the script.
    TextInputBox(bool multiLine, void* rootView, Report report, std::function<void()> onReturn);
    ~TextInputBox();
    TextInputBox(const TextInputBox&) = delete;
    TextInputBox& operator=(const TextInputBox&) = delete;

    void enterEditing(const InputBoxConfig& config);
    // Reports the final text when the script has not heard it yet.
    void finishEditing();
    // Takes the box off the screen at once.
    void exitEditing();
    void updateConfig(const InputBoxConfig& config);
    // Multi-line: a new vertical position and height, in the script's coordinates.
    void updateBound(const InputBoxConfig& config);
    double bottomY() const;

    bool editing() const { return editing_; }
    int32_t maxLength() const { return maxLength_; }
    TextBoxView& view() { return *view_; }

private:
    void edited(const std::string& text);
    // The text cut to the limit, unless a composition is still under way.
    std::string limited(const std::string& text);

    std::unique_ptr<TextBoxView> view_;
    void* rootView_;
    Report report_;
    bool editing_ = false;
    int32_t maxLength_ = -1;
    double scaleY_ = 1;
    std::string lastReported_;
};

// Scales from the script's coordinates to points of the view: 1 unless the view's pixel
// size is not its point size times the scale factor.
double scriptToPointsX();
double scriptToPointsY();

// The longest prefix of `text` (UTF-8) of at most `units` UTF-16 units, cut at a character.
std::string cutToUtf16Units(const std::string& text, size_t units);

} // namespace tolvan
