// Without a display there is no window overlay to type into: the runtime makes no text boxes
// (it has no root view). A box made anyway keeps its frame and text and is never shown.
#include "platform/TextBoxView.h"

namespace tolvan {

class TextBoxView::Widgets {
public:
    bool multiLine = false;
    Frame frame;
    std::string text;
};

TextBoxView::TextBoxView(bool multiLine) : widgets_(std::make_unique<Widgets>()) { widgets_->multiLine = multiLine; }
TextBoxView::~TextBoxView() = default;

bool TextBoxView::multiLine() const { return widgets_->multiLine; }
void TextBoxView::show(void*, const Frame& frame, double, uint32_t) { widgets_->frame = frame; }
void TextBoxView::hide() {}
bool TextBoxView::shown() const { return false; }
void TextBoxView::setFrame(const Frame& frame) { widgets_->frame = frame; }
TextBoxView::Frame TextBoxView::frame() const { return widgets_->frame; }
void TextBoxView::setTextColor(uint32_t) {}
void TextBoxView::setAlign(Align) {}
void TextBoxView::setKeyboard(Keyboard) {}
void TextBoxView::setText(const std::string& text, bool) { widgets_->text = text; }
std::string TextBoxView::text() const { return widgets_->text; }
bool TextBoxView::composing() const { return false; }
void TextBoxView::setChangeHandler(TextHandler) {}
void TextBoxView::setReturnHandler(std::function<void()>) {}
void TextBoxView::flush() {}

} // namespace tolvan
