#include "runtime/bootstrap/TextInputBox.h"

#include "runtime/bootstrap/Player.h"
#include "runtime/core/ScreenMetrics.h"

namespace tolvan {
namespace {

TextBoxView::Align alignOf(const InputBoxConfig& config)
{
    switch (InputBoxConfig::textAlignCode(config.textAlign)) {
    case 1: return TextBoxView::Align::Center;
    case 2: return TextBoxView::Align::Right;
    default: return TextBoxView::Align::Left;
    }
}

TextBoxView::Keyboard keyboardOf(const InputBoxConfig& config, bool multiLine)
{
    if (config.inputType == "tel")
        return TextBoxView::Keyboard::Decimal;
    if (config.inputType == "password" && !multiLine)
        return TextBoxView::Keyboard::Secure;
    return TextBoxView::Keyboard::Text;
}

double scaleOf(int32_t pixels, int32_t points)
{
    const double factor = playerContentScaleFactor();
    if (points <= 0 || pixels <= 0 || factor <= 0)
        return 1;
    return double(pixels) / double(points) / factor;
}

} // namespace

double scriptToPointsX() { return scaleOf(screenMetrics().screenPixelWidth(), screenMetrics().windowWidth()); }

double scriptToPointsY() { return scaleOf(screenMetrics().screenPixelHeight(), screenMetrics().windowHeight()); }

std::string cutToUtf16Units(const std::string& text, size_t units)
{
    size_t used = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t needed = length == 4 ? 2 : 1; // beyond the BMP: a surrogate pair
        if (used + needed > units || i + length > text.size())
            break;
        used += needed;
        i += length;
    }
    return text.substr(0, i);
}

TextInputBox::TextInputBox(bool multiLine, void* rootView, Report report, std::function<void()> onReturn)
    : view_(std::make_unique<TextBoxView>(multiLine)), rootView_(rootView), report_(std::move(report))
{
    view_->setChangeHandler([this](const std::string& text) { edited(text); });
    if (!multiLine)
        view_->setReturnHandler(std::move(onReturn));
}

TextInputBox::~TextInputBox() { view_->hide(); }

void TextInputBox::enterEditing(const InputBoxConfig& config)
{
    const bool multiLine = view_->multiLine();
    const double kx = scriptToPointsX(), ky = scriptToPointsY();
    maxLength_ = config.maxLength;
    scaleY_ = ky;
    view_->setKeyboard(keyboardOf(config, multiLine));
    view_->setAlign(alignOf(config));
    view_->setText("");
    lastReported_.clear();
    const TextBoxView::Frame frame{config.x * kx, config.y * ky, config.width * kx, config.height * ky};
    view_->show(rootView_, frame, config.fontSize * kx, config.fontColor.value_or(0));
    editing_ = true;
}

void TextInputBox::finishEditing()
{
    if (!editing_)
        return;
    view_->flush();
    const std::string text = limited(view_->text());
    if (text != lastReported_) {
        lastReported_ = text;
        report_(text);
    }
}

void TextInputBox::exitEditing()
{
    if (!editing_)
        return;
    view_->hide();
    editing_ = false;
}

void TextInputBox::updateConfig(const InputBoxConfig& config)
{
    view_->setTextColor(config.fontColor.value_or(0));
    if (config.text) {
        // The script's own value: it is not reported back.
        view_->setText(limited(*config.text));
        lastReported_ = *config.text;
    }
}

void TextInputBox::updateBound(const InputBoxConfig& config)
{
    TextBoxView::Frame frame = view_->frame();
    frame.y = config.y * scaleY_;
    frame.height = config.height * scaleY_;
    view_->setFrame(frame);
}

double TextInputBox::bottomY() const
{
    const TextBoxView::Frame frame = view_->frame();
    return frame.y + frame.height + 5;
}

std::string TextInputBox::limited(const std::string& text)
{
    if (maxLength_ < 0 || view_->composing())
        return text;
    const std::string cut = cutToUtf16Units(text, size_t(maxLength_));
    if (cut.size() != text.size())
        view_->setText(cut, true);
    return cut;
}

void TextInputBox::edited(const std::string& text)
{
    const std::string shown = limited(text);
    if (shown == lastReported_)
        return;
    lastReported_ = shown;
    report_(shown);
}

} // namespace tolvan
