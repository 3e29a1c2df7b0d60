#pragma once
// A platform text box over the game view: a one-line entry or a multi-line text view placed
// in the window's overlay at a frame in points, with a transparent background, and typed
// into through the toolkit's input method. The user's edits are reported once per change
// (the toolkit's several signals of one edit become one report, made when the main loop has
// finished dispatching that edit, or at once by `flush`); text set through `setText` is never reported. Main thread
// only; the toolkit's headers stay in the .cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class TextBoxView {
public:
    enum class Align { Left, Center, Right };
    enum class Keyboard { Text, Secure, Decimal };

    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
    };

    using TextHandler = std::function<void(const std::string&)>;

    explicit TextBoxView(bool multiLine);
    ~TextBoxView();
    TextBoxView(const TextBoxView&) = delete;
    TextBoxView& operator=(const TextBoxView&) = delete;

    bool multiLine() const;
    // `rootView` is the window's overlay (a Gtk::Overlay). Puts the box over it at `frame`
    // and gives it the keyboard focus.
    void show(void* rootView, const Frame& frame, double fontSize, uint32_t rgb);
    // Takes the box out of the overlay at once; pending edits are dropped (flush first).
    void hide();
    bool shown() const;

    void setFrame(const Frame& frame);
    Frame frame() const;
    void setTextColor(uint32_t rgb);
    void setAlign(Align align);
    void setKeyboard(Keyboard keyboard);
    // Not reported. The cursor goes to the end, or with `keepCursor` stays where it was.
    void setText(const std::string& text, bool keepCursor = false);
    std::string text() const;
    // An input-method composition (pre-edit text) is under way.
    bool composing() const;

    // The user's edits: the whole text after each.
    void setChangeHandler(TextHandler handler);
    // The return key of a one-line box.
    void setReturnHandler(std::function<void()> handler);
    // Reports an edit not yet reported.
    void flush();

private:
    class Widgets;
    std::unique_ptr<Widgets> widgets_;
};

} // namespace tolvan
