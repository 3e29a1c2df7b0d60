/*
 * Builds the comment bar from GTK widgets and keeps its look in step with its text, focus and
 * keyboard type. Handlers for typing, focus and the keys update the state and then call
 * refreshLooks(), which derives height, placeholder, send buttons and sticker board from it. Focus
 * decides whether the bar is editing, recorded inverted in keepsPreModeTextViewWillEdited_.
 * Sticker edits read the whole text, pass it through NBInputEditing and write it back, so they
 * raise the same change signal as typing. Sending only calls the delegate; the text stays until
 * the owner takes it.
 */
#include "platformsdk/community/NBInputView.h"

#include "base/Utf8.h"
#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/community/NBInputEditing.h"
#include "platformsdk/community/NBStickerDataManager.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBText.h"
#include "platformsdk/ui/NBTextMetrics.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

// The bar stops growing at this many lines; longer text scrolls inside the field.
constexpr int kMaxLines = 4;
constexpr int kStickerBoardHeight = 200;

std::u16string toUtf16(const std::string& text)
{
    return utf8ToUtf16(text.data(), ptrdiff_t(text.size()));
}

std::string toUtf8(const std::u16string& text)
{
    return utf16ToUtf8(text.data(), ptrdiff_t(text.size()));
}

// GTK counts characters (code points); the bar counts UTF-16 units.
size_t unitsBefore(const std::u16string& text, int chars)
{
    size_t units = 0;
    // Example: in "a", U+1F620, "b", two characters are 1 + 2 = 3 units. A count past the end
    // stops at the text's length.
    for (int c = 0; c < chars && units < text.size(); ++c) {
        bool pair = text[units] >= 0xD800 && text[units] <= 0xDBFF && units + 1 < text.size();
        units += pair ? 2 : 1;
    }
    return units;
}

int charsBefore(const std::u16string& text, size_t units)
{
    int chars = 0;
    // The reverse of unitsBefore(). An offset in the middle of a pair counts the whole pair: for
    // "a" and U+1F620, both 2 and 3 units give 2 characters.
    for (size_t i = 0; i < units && i < text.size(); ++chars) {
        bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
        i += pair ? 2 : 1;
    }
    return chars;
}

} // namespace

// The widgets are held by value and live as long as the bar, so the handlers that capture `this`
// can reach them through widgets_.
struct NBInputView::Widgets {
    // Presses inside the bar stop here: the page behind it ends editing on the presses that
    // reach it.
    Gtk::EventBox root;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bar{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Overlay bgView;
    Gtk::ScrolledWindow scroller;
    Gtk::TextView textView;
    Gtk::Label placeholder;
    Gtk::Button emojiBtn;
    Gtk::Image emojiIcon;
    Gtk::Button sendBtn;
    Gtk::Revealer stickerKeyboard;
    Gtk::Box board{Gtk::ORIENTATION_VERTICAL};
    Gtk::ScrolledWindow keysScroller;
    Gtk::FlowBox keys;
    Gtk::Box boardBottom{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button deleteKey;
    Gtk::Button sendKey;
    // Not owned: the keys are managed by the flow box. The order is that of allEmojis(), which
    // clickStickerKey() relies on.
    std::vector<Gtk::Button*> stickerKeys;
    // Clicks anywhere in the window, seen before any widget handles them.
    Glib::RefPtr<Gtk::GestureMultiPress> outsideTaps;
    Gtk::Widget* watchedToplevel = nullptr;
};

NBInputView::NBInputView(Delegate delegate)
    : widgets_(std::make_unique<Widgets>())
    , delegate_(std::move(delegate))
{
    // Must come before build(), which already asks the bundle for the emoji key's image.
    CommunityBundle::install();
    build();
}

// Defined here because Widgets is incomplete in the header, where unique_ptr could not delete it.
NBInputView::~NBInputView() = default;

Gtk::Widget& NBInputView::widget()
{
    return widgets_->root;
}

Gtk::TextView& NBInputView::textView()
{
    return widgets_->textView;
}

void NBInputView::build()
{
    auto& w = *widgets_;
    w.root.get_style_context()->add_class("nb-input-view");
    w.root.add(w.column);
    w.root.add_events(Gdk::BUTTON_PRESS_MASK);
    w.root.signal_button_press_event().connect([](GdkEventButton*) { return true; });
    w.bar.get_style_context()->add_class("nb-input-bar");

    w.scroller.get_style_context()->add_class("nb-input-field");
    w.bgView.set_margin_start(10);
    w.bgView.set_margin_top(5);
    w.bgView.set_margin_bottom(5);
    w.textView.get_style_context()->add_class("nb-input-text");
    w.textView.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // The same gap is set inside wrapped lines and below paragraphs, so rows are spaced alike
    // whether they come from wrapping or from a line break, as heightWithLine() assumes.
    w.textView.set_pixels_inside_wrap(int(kLineSpacing));
    w.textView.set_pixels_below_lines(int(kLineSpacing));
    // 12.5 - 5 is cut to 7; with the 5 px margin above bgView the text starts about kVerticalInset
    // below the bar's top.
    w.textView.set_top_margin(int(kVerticalInset - 5));
    w.textView.set_left_margin(4);
    w.textView.set_accepts_tab(false);
    w.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    w.scroller.add(w.textView);
    w.bgView.add(w.scroller);
    w.placeholder.set_use_markup(false);
    w.placeholder.set_text(kPlaceholder);
    // Keeps show_all() from showing it; only refreshLooks() decides its visibility.
    w.placeholder.set_no_show_all(true);
    w.placeholder.get_style_context()->add_class("nb-input-placeholder");
    w.placeholder.set_halign(Gtk::ALIGN_START);
    w.placeholder.set_valign(Gtk::ALIGN_CENTER);
    w.placeholder.set_margin_start(4);
    w.bgView.add_overlay(w.placeholder);
    // Lets a click on the placeholder reach the text view beneath, so it still begins editing.
    w.bgView.set_overlay_pass_through(w.placeholder, true);
    w.bar.pack_start(w.bgView, true, true);

    // The keys keep the text's focus: a click on them must not end editing.
    w.emojiBtn.set_relief(Gtk::RELIEF_NONE);
    w.emojiBtn.set_focus_on_click(false);
    w.emojiBtn.set_valign(Gtk::ALIGN_END);
    w.emojiBtn.set_margin_start(5);
    w.emojiBtn.set_margin_bottom(8);
    w.emojiBtn.get_style_context()->add_class("nb-input-emoji");
    w.emojiBtn.set_image(w.emojiIcon);
    w.emojiBtn.signal_clicked().connect([this] { toggleKeyboardDidClick(); });
    w.bar.pack_start(w.emojiBtn, false, false);
    w.sendBtn.set_label("发送");
    w.sendBtn.set_focus_on_click(false);
    w.sendBtn.set_valign(Gtk::ALIGN_END);
    w.sendBtn.set_size_request(50, 24);
    w.sendBtn.set_margin_start(5);
    w.sendBtn.set_margin_end(5);
    w.sendBtn.set_margin_bottom(8);
    w.sendBtn.get_style_context()->add_class("nb-input-send");
    w.sendBtn.signal_clicked().connect([this] { doSendBtnClick(); });
    w.bar.pack_start(w.sendBtn, false, false);
    w.column.pack_start(w.bar, false, false);

    // The sticker keyboard: one key per face, then delete and send.
    w.keys.set_selection_mode(Gtk::SELECTION_NONE);
    w.keys.set_homogeneous(true);
    w.keys.set_max_children_per_line(10);
    w.keys.set_min_children_per_line(6);
    const auto& emojis = NBStickerDataManager::sharedInstance().allEmojis();
    for (size_t i = 0; i < emojis.size(); ++i) {
        auto* key = Gtk::manage(new Gtk::Button(emojis[i].image));
        key->set_relief(Gtk::RELIEF_NONE);
        key->set_focus_on_click(false);
        key->get_style_context()->add_class("nb-sticker-key");
        if (auto* label = dynamic_cast<Gtk::Label*>(key->get_child())) {
            label->set_use_markup(false);
        }
        // Captures the index and looks the face up again on each click, so no pointer into the
        // list is kept.
        key->signal_clicked().connect([this, i] {
            stickerKeyboardDidClickEmoji(&NBStickerDataManager::sharedInstance().allEmojis()[i]);
        });
        w.keys.add(*key);
        // The flow box wraps each key in a child of its own, which takes the focus from the
        // text on a click beside the key's button.
        key->get_parent()->set_can_focus(false);
        w.stickerKeys.push_back(key);
    }
    w.keys.set_can_focus(false);
    w.keysScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    w.keysScroller.add(w.keys);
    w.board.pack_start(w.keysScroller, true, true);
    w.deleteKey.set_label("删除");
    w.sendKey.set_label("发送");
    for (auto* key : {&w.deleteKey, &w.sendKey}) {
        key->set_focus_on_click(false);
        key->set_size_request(72, 32);
        key->get_style_context()->add_class("nb-sticker-action");
    }
    w.sendKey.get_style_context()->add_class("nb-sticker-send");
    w.deleteKey.signal_clicked().connect([this] { stickerKeyboardDidClickDelete(); });
    w.sendKey.signal_clicked().connect([this] { stickerKeyboardDidClickSend(); });
    w.boardBottom.set_spacing(8);
    w.boardBottom.set_margin_end(10);
    w.boardBottom.set_margin_bottom(6);
    w.boardBottom.pack_end(w.sendKey, false, false);
    w.boardBottom.pack_end(w.deleteKey, false, false);
    w.board.pack_start(w.boardBottom, false, false);
    w.board.set_size_request(-1, kStickerBoardHeight);
    w.board.get_style_context()->add_class("nb-sticker-keyboard");
    w.stickerKeyboard.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
    w.stickerKeyboard.set_transition_duration(250);
    w.stickerKeyboard.add(w.board);
    w.column.pack_start(w.stickerKeyboard, false, false);

    // The return key sends and is never inserted.
    w.textView.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                event->keyval == GDK_KEY_ISO_Enter) {
                sendIfAllowed();
                return true;
            }
            return false;
        },
        false);
    w.textView.get_buffer()->signal_changed().connect([this] { textViewDidChange(); });
    // is-focus tells whether the text view is the focus widget of its own window, not whether that
    // window is active, so switching to another window does not end editing.
    w.textView.property_is_focus().signal_changed().connect([this] {
        if (widgets_->textView.is_focus()) {
            textViewDidBeginEditing();
        } else {
            textViewDidEndEditing();
        }
    });
    // The bar is built before it is packed into a page, so the window is looked up whenever its
    // ancestors change.
    w.root.signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchToplevel(); });

    setEmojiImage("nb_tab_emoji0.png");
    // show_all() comes before the looks are refreshed, so that the initial state has the last
    // word.
    w.root.show_all();
    w.stickerKeyboard.set_reveal_child(false);
    refreshLooks();
}

void NBInputView::watchToplevel()
{
    auto& w = *widgets_;
    Gtk::Widget* toplevel = w.root.get_toplevel();
    // get_toplevel() returns the topmost ancestor even when that is not a window, as while a page
    // is still being put together. A window already watched keeps its gesture.
    if (!toplevel || !toplevel->get_is_toplevel() || toplevel == w.watchedToplevel) {
        return;
    }
    w.watchedToplevel = toplevel;
    // A press outside the bar while editing ends editing; the press still goes where it was
    // aimed.
    w.outsideTaps = Gtk::GestureMultiPress::create(*toplevel);
    w.outsideTaps->set_propagation_phase(Gtk::PHASE_CAPTURE);
    w.outsideTaps->signal_pressed().connect([this](int, double x, double y) {
        auto& w = *widgets_;
        if (!isEditing() || !w.watchedToplevel) {
            return;
        }
        int left = 0;
        int top = 0;
        // Brings the bar's origin into the window's coordinates, in which the press is given. A
        // bar at top 500 that is 44 high covers y from 500 up to, but not including, 544. The root
        // also holds the sticker board, so presses on its keys count as inside.
        if (!w.root.translate_coordinates(*w.watchedToplevel, 0, 0, left, top)) {
            return;
        }
        bool inside = x >= left && y >= top && x < left + w.root.get_allocated_width() &&
            y < top + w.root.get_allocated_height();
        if (!inside) {
            resignFirstResponder();
        }
    });
}

double NBInputView::heightWithLine(int lines)
{
    double h = NBTextMetrics::lineHeight(kFontSize);
    // Spacing lies only between lines: at a line height of 20, two lines are 2 * 20 + 5 = 45.
    return lines * h + kLineSpacing * (lines - 1);
}

double NBInputView::heightThatFits() const
{
    if (keepsPreModeTextViewWillEdited_) {
        return kCollapsedHeight;
    }
    // Before the first allocation the width is too small to wrap text in, so 200 stands in until
    // there is a real one.
    int width = widgets_->textView.get_allocated_width() - 8;
    if (width <= 1) {
        width = 200;
    }
    int lines = std::max(1, NBTextMetrics::rows(plainText(), width, kFontSize));
    double used = heightWithLine(lines);
    // With a line height of 20, two lines give 45 + 25 = 70, and seven are held to four: 95 + 25 =
    // 120.
    return std::min(heightWithLine(kMaxLines), std::max(heightWithLine(1), used)) + 2 * kVerticalInset;
}

std::string NBInputView::plainText() const
{
    return widgets_->textView.get_buffer()->get_text();
}

void NBInputView::clearText()
{
    // Emptied before the focus is given up, so inputViewDidEndEditing already finds no text.
    widgets_->textView.get_buffer()->set_text("");
    if (isFirstResponder()) {
        resignFirstResponder();
    }
    refreshLooks();
}

std::string NBInputView::takeText()
{
    // Read before clearing. The change and end-of-editing callbacks can run inside clearText(),
    // before the caller has the returned text.
    std::string text = plainText();
    clearText();
    return text;
}

bool NBInputView::isFirstResponder() const
{
    return widgets_->textView.is_focus();
}

void NBInputView::becomeFirstResponder()
{
    widgets_->textView.grab_focus();
}

void NBInputView::resignFirstResponder()
{
    // Set before the keyboard changes, so the refresh within changeKeyboardTo() already sees the
    // bar as not editing. Giving up the focus then leads to textViewDidEndEditing(), which tells
    // the delegate; without focus the delegate hears nothing.
    keepsPreModeTextViewWillEdited_ = true;
    changeKeyboardTo(kKeyboardNone);
    if (isFirstResponder()) {
        if (auto* window = dynamic_cast<Gtk::Window*>(widgets_->root.get_toplevel())) {
            window->unset_focus();
        }
    }
    refreshLooks();
}

void NBInputView::setEmojiImage(const char* name)
{
    emojiImage_ = name;
    widgets_->emojiIcon.set(NBBundle::sdkImageNamed(name));
}

void NBInputView::changeKeyboardTo(unsigned type)
{
    // No refresh happens for an unchanged type, so callers that changed other state call
    // refreshLooks() themselves.
    if (type == keyboardType_) {
        return;
    }
    if (type == kKeyboardSticker) {
        setEmojiImage("nb_tab_emoji1.png");
    } else if (type == kKeyboardSystem || type == kKeyboardNone) {
        setEmojiImage("nb_tab_emoji0.png");
    }
    keyboardType_ = type;
    refreshLooks();
}

void NBInputView::toggleKeyboardDidClick()
{
    if (!isFirstResponder()) {
        becomeFirstResponder();
    }
    // When focusing the text has just begun editing, textViewDidBeginEditing() has set the system
    // type, so this switches on to the stickers: one press on an idle bar opens the board. The
    // next press goes back to typing.
    changeKeyboardTo(keyboardType_ == kKeyboardSystem ? kKeyboardSticker : kKeyboardSystem);
}

void NBInputView::textViewDidBeginEditing()
{
    // A refusal leaves the editing flag as it was, so the bar stays collapsed while the focus is
    // taken away again.
    if (delegate_.inputViewShouldBeginEditing && !delegate_.inputViewShouldBeginEditing()) {
        if (auto* window = dynamic_cast<Gtk::Window*>(widgets_->root.get_toplevel())) {
            window->unset_focus();
        }
        return;
    }
    keepsPreModeTextViewWillEdited_ = false;
    // Editing starts with typing, even when the sticker board was in use as the focus last left.
    changeKeyboardTo(kKeyboardSystem);
    refreshLooks();
}

void NBInputView::textViewDidEndEditing()
{
    // The keyboard type is left alone here; the cleared editing state is enough to hide the
    // sticker board.
    keepsPreModeTextViewWillEdited_ = true;
    refreshLooks();
    if (delegate_.inputViewDidEndEditing) {
        delegate_.inputViewDidEndEditing();
    }
}

void NBInputView::textViewDidChange()
{
    refreshLooks();
    if (delegate_.inputViewDidChange) {
        delegate_.inputViewDidChange();
    }
}

// Computes everything from the current state and keeps none of its own, so it can be called at any
// time and more than once.
void NBInputView::refreshLooks()
{
    auto& w = *widgets_;
    int height = int(std::ceil(heightThatFits()));
    // A minimum height, rounded up so that a fraction of a pixel does not cut the text; -1 leaves
    // the width to the layout.
    w.bar.set_size_request(-1, height);
    bool empty = w.textView.get_buffer()->size() == 0;
    w.placeholder.set_visible(empty);
    bool sendable = isSendEnabled();
    w.sendBtn.set_sensitive(sendable);
    w.sendKey.set_sensitive(sendable);
    // Both conditions are needed: the type may still be the sticker one after the focus has moved
    // elsewhere.
    w.stickerKeyboard.set_reveal_child(isEditing() && keyboardType_ == kKeyboardSticker);
}

bool NBInputView::isSendEnabled() const
{
    return !NBText::isEmptyOrWhitespace(plainText());
}

bool NBInputView::isStickerKeyboardShown() const
{
    return widgets_->stickerKeyboard.get_reveal_child();
}

bool NBInputView::isPlaceholderShown() const
{
    return widgets_->placeholder.get_visible();
}

void NBInputView::sendIfAllowed()
{
    // Tested again here because the return key arrives without passing through a button that could
    // be disabled.
    if (isSendEnabled() && delegate_.inputViewDidClickSendButton) {
        delegate_.inputViewDidClickSendButton();
    }
}

void NBInputView::doSendBtnClick()
{
    sendIfAllowed();
}

void NBInputView::stickerKeyboardDidClickSend()
{
    sendIfAllowed();
}

std::pair<size_t, size_t> NBInputView::selectedRange() const
{
    auto buffer = widgets_->textView.get_buffer();
    Gtk::TextIter start;
    Gtk::TextIter end;
    // With no selection both iterators stand at the caret, which gives a length of 0.
    buffer->get_selection_bounds(start, end);
    std::u16string text = toUtf16(buffer->get_text());
    // GTK's offsets count characters. With U+1F620 selected in "a", U+1F620, "b", offsets 1 and 2
    // become units 1 and 3, returned as {1, 2}.
    size_t from = unitsBefore(text, start.get_offset());
    size_t to = unitsBefore(text, end.get_offset());
    return {from, to - from};
}

void NBInputView::setSelectedRange(size_t location, size_t length)
{
    auto buffer = widgets_->textView.get_buffer();
    std::u16string text = toUtf16(buffer->get_text());
    // The first argument is the caret and the second the fixed end, so the caret stands at the end
    // of the selection. Offsets past the text stop at its end.
    buffer->select_range(buffer->get_iter_at_offset(charsBefore(text, location + length)),
                         buffer->get_iter_at_offset(charsBefore(text, location)));
}

void NBInputView::setText(const std::u16string& text, size_t caret)
{
    auto buffer = widgets_->textView.get_buffer();
    // This raises the buffer's changed signal, so textViewDidChange() and the delegate run before
    // the caret is placed on the next line; a callback must not rely on selectedRange().
    buffer->set_text(toUtf8(text));
    buffer->place_cursor(buffer->get_iter_at_offset(charsBefore(text, caret)));
    widgets_->textView.scroll_to(buffer->get_insert());
}

void NBInputView::stickerKeyboardDidClickEmoji(const NBEmoji* emoji)
{
    if (!emoji) {
        return;
    }
    auto [location, length] = selectedRange();
    // The range and the text are both in UTF-16 units here, as NBInputEditing expects; passing
    // GTK's character offsets would misplace the edit after any earlier emoji.
    auto result = NBInputEditing::insert(toUtf16(plainText()), location, length, toUtf16(emoji->image));
    setText(result.text, result.caret);
}

void NBInputView::stickerKeyboardDidClickDelete()
{
    auto [location, length] = selectedRange();
    // At the very start there is no result, and the buffer is left untouched, so no change is
    // reported.
    if (auto result = NBInputEditing::deleteBackward(toUtf16(plainText()), location, length)) {
        setText(result->text, result->caret);
    }
}

void NBInputView::clickStickerKey(size_t index)
{
    // An index outside the keys is ignored. clicked() raises the button's signal, so the handler
    // connected in build() does the insertion.
    if (index < widgets_->stickerKeys.size()) {
        widgets_->stickerKeys[index]->clicked();
    }
}

} // namespace tolvan
