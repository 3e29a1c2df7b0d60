#pragma once
// The comment input bar of the community pages: a one-to-four-line text field with a
// placeholder, an emoji key that switches between typing and the sticker keyboard of 37
// faces, and a send button. The sticker keyboard opens right under the bar, so the bar
// always rests on it. It grows with its text while editing and keeps 44 px otherwise,
// deletes whole emoji with the sticker keyboard's delete key and hands the text to its owner
// through the send callback; it never sends or clears by itself. Empty text is not sent: the
// send button and keys stay disabled until there is something to send. Main thread only.

#include "platformsdk/community/NBEmoji.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Gtk {
class TextView;
class Widget;
} // namespace Gtk

namespace tolvan {

class NBInputView {
public:
    static constexpr double kCollapsedHeight = 44;
    static constexpr double kFontSize = 16;
    static constexpr double kLineSpacing = 5;
    static constexpr double kVerticalInset = 12.5;
    static constexpr const char* kPlaceholder = "请输入评论内容";

    enum KeyboardType : unsigned { kKeyboardNone = 0, kKeyboardSystem = 1, kKeyboardSticker = 2 };

    // Every operation is optional; a missing shouldBeginEditing counts as yes.
    struct Delegate {
        std::function<bool()> inputViewShouldBeginEditing;
        std::function<void()> inputViewDidEndEditing;
        std::function<void()> inputViewDidChange;
        std::function<void()> inputViewDidClickSendButton;
    };

    explicit NBInputView(Delegate delegate = {});
    ~NBInputView();
    NBInputView(const NBInputView&) = delete;
    NBInputView& operator=(const NBInputView&) = delete;

    // The bar with the sticker keyboard under it, to pack at the bottom of a page.
    Gtk::Widget& widget();
    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

    // The bar's height now: 44 when not editing, else its text's lines (one to four) plus
    // 12.5 above and below.
    double heightThatFits() const;
    // n lines of 16-px text with 5 px between them.
    static double heightWithLine(int lines);
    std::string plainText() const;
    // Empties the text and ends editing.
    void clearText();
    // The text, then clearText(): what an owner does on send.
    std::string takeText();

    bool isFirstResponder() const;
    void becomeFirstResponder();
    void resignFirstResponder();

    unsigned keyboardType() const { return keyboardType_; }
    void setKeyboardType(unsigned type) { keyboardType_ = type; }
    void changeKeyboardTo(unsigned type);
    // The emoji key: begins editing when needed, then switches typing <-> sticker keyboard.
    void toggleKeyboardDidClick();
    void doSendBtnClick();

    // The sticker keyboard's keys. A null emoji does nothing.
    void stickerKeyboardDidClickEmoji(const NBEmoji* emoji);
    void stickerKeyboardDidClickDelete();
    void stickerKeyboardDidClickSend();

    bool isEditing() const { return !keepsPreModeTextViewWillEdited_; }
    bool isSendEnabled() const;
    bool isStickerKeyboardShown() const;
    bool isPlaceholderShown() const;
    // The bundle image the emoji key shows.
    const std::string& emojiButtonImage() const { return emojiImage_; }
    // The selection in UTF-16 units.
    std::pair<size_t, size_t> selectedRange() const;
    void setSelectedRange(size_t location, size_t length);
    Gtk::TextView& textView();
    // Presses sticker key `index` (0-36), as a click does.
    void clickStickerKey(size_t index);

private:
    struct Widgets;
    void build();
    void textViewDidChange();
    void textViewDidBeginEditing();
    void textViewDidEndEditing();
    void setText(const std::u16string& text, size_t caret);
    void setEmojiImage(const char* name);
    void refreshLooks();
    void sendIfAllowed();
    void watchToplevel();

    std::unique_ptr<Widgets> widgets_;
    Delegate delegate_;
    bool keepsPreModeTextViewWillEdited_ = true;
    unsigned keyboardType_ = kKeyboardSystem;
    std::string emojiImage_;
};

} // namespace tolvan
