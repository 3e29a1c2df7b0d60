// The emoji input bar under Xvfb: its heights, the emoji key between typing and the sticker
// keyboard, what may be sent and how (send button, sticker send key, return key), the sticker
// keys inserting and deleting whole emoji, and a click outside it ending editing.

#include "base/Utf8.h"
#include "platformsdk/community/NBInputView.h"
#include "platformsdk/community/NBStickerDataManager.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/tests/support/HostWindow.h"
#include "platformsdk/ui/tests/support/Pointer.h"
#include "platformsdk/ui/tests/support/ShownWidgets.h"
#include "tools/testing/GtkTesting.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/textview.h>

using namespace tolvan;

namespace {

// Both faces lie outside the Basic Multilingual Plane, so each is four UTF-8 bytes but two UTF-16
// units. That is why the selections expected below move by 2 for one emoji.
const std::string kFace = "\xF0\x9F\x98\xA0";      // the first sticker, U+1F620
const std::string kSecond = "\xF0\x9F\x98\xA9";    // the second, U+1F629

// Puts the bar at the bottom of a page in a real host window, under a button that takes the
// remaining space, and counts the delegate's callbacks so that tests can check them.
class InputViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns before the page exists and the test body is not run, but TearDown
        // still is, hence its null check.
        if (!window.open(480, 640)) {
            GTEST_SKIP() << "no display";
        }
        LayerHost::setCurrent(window.host.get());
        input = std::make_unique<NBInputView>();
        page = std::make_unique<Page>();
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        elsewhere = Gtk::manage(new Gtk::Button("elsewhere"));
        column->pack_start(*elsewhere, true, true);
        column->pack_end(input->widget(), false, false);
        column->show_all();
        page->setContent(*column);
        window.host->add(LayerHost::Layer::Presented, page->widget());
        NBInputView::Delegate delegate;
        delegate.inputViewDidClickSendButton = [this] { ++sends; };
        delegate.inputViewDidChange = [this] { ++changes; };
        delegate.inputViewDidEndEditing = [this] { ++ends; };
        input->setDelegate(delegate);
        // Until its first layout a widget reports a width of 1. Wrapping, and so the line count
        // behind the heights, needs the real width.
        test::pumpUntil([&] { return input->widget().get_allocated_width() > 1; });
    }

    void TearDown() override
    {
        if (page) {
            window.host->remove(page->widget());
        }
    }

    // Goes through the buffer and not through key events, so it inserts at the caret without
    // replacing a selection.
    void type(const std::string& text) { input->textView().get_buffer()->insert_at_cursor(text); }

    // A key press delivered to the text view as GTK delivers one.
    bool pressKey(guint keyval)
    {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free drops a reference on the event's window, so the event must be given one
        // of its own. The text view has to be realized by now, or it has no window.
        event->key.window = GDK_WINDOW(g_object_ref(input->textView().get_window(Gtk::TEXT_WINDOW_TEXT)->gobj()));
        event->key.keyval = keyval;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        bool handled = gtk_widget_event(GTK_WIDGET(input->textView().gobj()), event);
        gdk_event_free(event);
        // True means that a handler consumed the key.
        return handled;
    }

    // Length of the text in UTF-16 units, the measure that the selection offsets use.
    size_t units() const
    {
        std::string text = input->plainText();
        return utf8ToUtf16(text.data(), ptrdiff_t(text.size())).size();
    }

    // Members are destroyed in reverse order, so the page goes before the bar and the window
    // outlives both.
    test::HostWindow window;
    std::unique_ptr<NBInputView> input;
    std::unique_ptr<Page> page;
    Gtk::Button* elsewhere = nullptr;
    int sends = 0;
    int changes = 0;
    int ends = 0;
};

} // namespace

TEST_F(InputViewTest, KeepsFortyFourUntilEditedThenOneToFourLines)
{
    const double oneLine = NBInputView::heightWithLine(1) + 25;
    const double fourLines = NBInputView::heightWithLine(4) + 25;
    // Lines are separated by a gap of 5: if one line measured 20, two would measure 45.
    EXPECT_DOUBLE_EQ(NBInputView::heightWithLine(2), 2 * NBInputView::heightWithLine(1) + 5);

    // Long enough to wrap, which shows that the collapsed height ignores the text while nobody is
    // editing.
    type("不在编辑时高度不变，不在编辑时高度不变，不在编辑时高度不变，不在编辑时高度不变，不在编辑时高度不变");
    EXPECT_EQ(input->heightThatFits(), NBInputView::kCollapsedHeight);
    input->textView().get_buffer()->set_text("");

    input->becomeFirstResponder();
    ASSERT_TRUE(input->isEditing());
    EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardSystem));
    EXPECT_DOUBLE_EQ(input->heightThatFits(), oneLine);
    double previous = input->heightThatFits();
    bool grew = false;
    for (int i = 0; i < 30; ++i) {
        type("很长的一段评论文字");
        test::pumpUntil([] { return true; });
        double height = input->heightThatFits();
        EXPECT_GE(height, previous);
        EXPECT_LE(height, fourLines);
        // The two bounds alone would also hold for a height that never moved, so growth is
        // recorded separately.
        grew = grew || height > oneLine;
        previous = height;
    }
    EXPECT_TRUE(grew);
    EXPECT_DOUBLE_EQ(input->heightThatFits(), fourLines);
    // The bar itself takes that height.
    ASSERT_TRUE(test::pumpUntil([&] { return input->widget().get_allocated_height() >= int(fourLines); }));

    // Nothing here clears the long text, so the drop in height comes from the end of editing
    // alone.
    input->resignFirstResponder();
    EXPECT_FALSE(input->isEditing());
    EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardNone));
    EXPECT_EQ(input->heightThatFits(), NBInputView::kCollapsedHeight);
}

TEST_F(InputViewTest, EmojiKeyOpensTheStickerKeyboardAtOnceEveryTime)
{
    EXPECT_EQ(input->emojiButtonImage(), "nb_tab_emoji0.png");
    EXPECT_FALSE(input->isStickerKeyboardShown());
    // The second round starts from the state that resigning left behind, which catches a keyboard
    // that opens only the first time. Each round goes sticker, system, sticker, then closed.
    for (int round = 0; round < 2; ++round) {
        input->toggleKeyboardDidClick();
        EXPECT_TRUE(input->isEditing()) << round;
        EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardSticker)) << round;
        EXPECT_TRUE(input->isStickerKeyboardShown()) << round;
        EXPECT_EQ(input->emojiButtonImage(), "nb_tab_emoji1.png");
        input->toggleKeyboardDidClick();
        EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardSystem));
        EXPECT_FALSE(input->isStickerKeyboardShown());
        EXPECT_EQ(input->emojiButtonImage(), "nb_tab_emoji0.png");
        input->toggleKeyboardDidClick();
        input->resignFirstResponder();
        EXPECT_FALSE(input->isStickerKeyboardShown());
        EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardNone));
        EXPECT_EQ(input->emojiButtonImage(), "nb_tab_emoji0.png");
    }
    // One end per round, from resigning. Switching between the two keyboards must not count as
    // ending editing.
    EXPECT_EQ(ends, 2);
}

TEST_F(InputViewTest, SendsOnlyTextAndNeverInsertsTheNewline)
{
    input->toggleKeyboardDidClick();
    // Empty (or blank) text is not sent, by any of the three ways.
    for (const char* blank : {"", "   "}) {
        input->textView().get_buffer()->set_text(blank);
        EXPECT_FALSE(input->isSendEnabled()) << blank;
        input->doSendBtnClick();
        input->stickerKeyboardDidClickSend();
        // Return is consumed even when there is nothing to send; otherwise the text view would
        // insert a newline.
        EXPECT_TRUE(pressKey(GDK_KEY_Return));
    }
    EXPECT_EQ(sends, 0);
    // The buffer still holds the three spaces: blank text cannot be sent, yet it hides the
    // placeholder, which depends on the text being empty.
    EXPECT_TRUE(input->isPlaceholderShown() == false);
    input->textView().get_buffer()->set_text("");
    EXPECT_TRUE(input->isPlaceholderShown());

    type("好");
    EXPECT_FALSE(input->isPlaceholderShown());
    EXPECT_TRUE(input->isSendEnabled());
    EXPECT_TRUE(pressKey(GDK_KEY_Return));
    EXPECT_TRUE(pressKey(GDK_KEY_KP_Enter));
    EXPECT_EQ(input->plainText(), "好");
    input->doSendBtnClick();
    input->stickerKeyboardDidClickSend();
    // One send each from Return, the keypad's Enter, the send button and the sticker keyboard's
    // send key.
    EXPECT_EQ(sends, 4);
    // The bar neither clears nor ends editing by itself.
    EXPECT_EQ(input->plainText(), "好");
    EXPECT_TRUE(input->isEditing());
    // Unlike sending, clearing also ends editing.
    input->clearText();
    EXPECT_EQ(input->plainText(), "");
    EXPECT_FALSE(input->isEditing());
}

TEST_F(InputViewTest, StickerKeysInsertAndDeleteWholeEmoji)
{
    input->toggleKeyboardDidClick();
    ASSERT_TRUE(input->isStickerKeyboardShown());
    // The steps share one text and caret, so each expects what the previous ones left; reordering
    // them breaks the expectations. The selection is a location and a length in UTF-16 units.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string text;
        std::pair<size_t, size_t> selection;
    };
    const Step steps[] = {
        {"first key", [&] { input->clickStickerKey(0); }, kFace, {2, 0}},
        {"typed after it", [&] { type("ab"); }, kFace + "ab", {4, 0}},
        {"second key over a selection",
         [&] {
             // The face fills units 0 and 1, so this selects the "a". The second emoji replaces it
             // and the caret lands at 2 + 2 = 4, before the "b".
             input->setSelectedRange(2, 1);
             input->clickStickerKey(1);
         },
         kFace + kSecond + "b", {4, 0}},
        {"delete a letter", [&] {
             // Unit 5 is the end of the text: two emoji of two units, then "b". Deleting takes one
             // unit here, while the next step takes two for a whole emoji.
             input->setSelectedRange(5, 0);
             input->stickerKeyboardDidClickDelete();
         }, kFace + kSecond, {4, 0}},
        {"delete an emoji", [&] { input->stickerKeyboardDidClickDelete(); }, kFace, {2, 0}},
        {"delete a selection", [&] {
             // Typing at caret 2 puts "x", "y" and "z" at units 2, 3 and 4, so the range (3, 2)
             // covers "yz" and only "x" stays behind the face.
             type("xyz");
             input->setSelectedRange(3, 2);
             input->stickerKeyboardDidClickDelete();
         }, kFace + "x", {3, 0}},
        {"no emoji", [&] { input->stickerKeyboardDidClickEmoji(nullptr); }, kFace + "x", {3, 0}},
        {"at the start", [&] {
             // With the caret at 0 and no selection there is nothing to delete, and the call must
             // leave the text alone.
             input->setSelectedRange(0, 0);
             input->stickerKeyboardDidClickDelete();
         }, kFace + "x", {0, 0}},
    };
    for (const auto& step : steps) {
        int before = changes;
        step.act();
        EXPECT_EQ(input->plainText(), step.text) << step.name;
        EXPECT_EQ(input->selectedRange(), step.selection) << step.name;
        // These two steps change nothing, so no callback is demanded of them. For the others one
        // or more will do, since a replacement may report more than one change.
        if (std::string(step.name) != "no emoji" && std::string(step.name) != "at the start") {
            EXPECT_GT(changes, before) << step.name;
        }
    }
    // Two units for the face and one for "x".
    EXPECT_EQ(units(), 3u);
    // Editing goes on with the sticker keyboard up.
    EXPECT_TRUE(input->isStickerKeyboardShown());
}

TEST_F(InputViewTest, ClickOutsideTheBarEndsEditing)
{
    int elsewhereClicks = 0;
    elsewhere->signal_clicked().connect([&] { ++elsewhereClicks; });
    input->toggleKeyboardDidClick();
    test::Pointer pointer(page->widget());
    // Clicks on the bar's own parts keep editing: the sticker keyboard beside a key's face,
    // and the text. Aimed once the keyboard has slid all the way up, as a player aims.
    Gtk::Widget* firstKey = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        firstKey = test::findShown(input->widget(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::FlowBoxChild*>(&w); });
        return firstKey != nullptr;
    }));
    // Aimed near the key's corner, off its face, so the click stays inside the bar without
    // inserting an emoji; the empty text below confirms it.
    ASSERT_TRUE(pointer.clickOn(*firstKey, 1, 1));
    EXPECT_TRUE(input->isEditing()) << "beside a key";
    EXPECT_EQ(input->plainText(), "");
    ASSERT_TRUE(pointer.clickOn(input->textView()));
    EXPECT_TRUE(input->isEditing()) << "text";

    int ex = 0;
    int ey = 0;
    // The click is given in the toplevel's coordinates, so a point 20 by 20 inside the button is
    // translated first.
    elsewhere->translate_coordinates(*elsewhere->get_toplevel(), 20, 20, ex, ey);
    pointer.click(ex, ey);
    // The click is handled by the main loop, so the result is waited for and not read at once.
    ASSERT_TRUE(test::pumpUntil([&] { return !input->isEditing(); }));
    EXPECT_EQ(input->keyboardType(), unsigned(NBInputView::kKeyboardNone));
    EXPECT_FALSE(input->isStickerKeyboardShown());
    EXPECT_EQ(input->heightThatFits(), NBInputView::kCollapsedHeight);
    // The click still reaches what it was aimed at.
    ASSERT_TRUE(test::pumpUntil([&] { return elsewhereClicks == 1; }));
}
