#include "platform/TextBoxView.h"

#include <gtkmm.h>

#include <algorithm>
#include <cstdio>

namespace tolvan {

class TextBoxView::Widgets {
public:
    explicit Widgets(bool multiLine) : multiLine_(multiLine)
    {
        if (multiLine) {
            textView_ = std::make_unique<Gtk::TextView>();
            textView_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
            textView_->set_accepts_tab(false);
            scroller_ = std::make_unique<Gtk::ScrolledWindow>();
            // Scrolled to the cursor without a scroll bar, so the box may be one line high.
            scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
            scroller_->set_min_content_height(0);
            scroller_->add(*textView_);
            textView_->get_buffer()->signal_changed().connect([this] { edited(); });
            watchPreedit(textView_->gobj());
            addStyle(*textView_);
            addStyle(*scroller_);
            placedAtStart(*scroller_);
        } else {
            entry_ = std::make_unique<Gtk::Entry>();
            entry_->set_has_frame(false);
            entry_->set_width_chars(1);
            entry_->signal_changed().connect([this] { edited(); });
            watchPreedit(entry_->gobj());
            entry_->signal_activate().connect([this] {
                flush();
                if (returnHandler)
                    returnHandler();
            });
            addStyle(*entry_);
            placedAtStart(*entry_);
        }
    }

    ~Widgets()
    {
        if (idle_.connected())
            idle_.disconnect();
        hide();
    }

    // gtkmm has no wrapper for the pre-edit signal of entries and text views.
    void watchPreedit(void* widget)
    {
        g_signal_connect(widget, "preedit-changed", G_CALLBACK(+[](GtkWidget*, const char* preedit, gpointer self) {
                             static_cast<Widgets*>(self)->preedit_ = preedit ? preedit : "";
                         }),
                         this);
    }

    Gtk::Widget& outer() { return multiLine_ ? static_cast<Gtk::Widget&>(*scroller_) : *entry_; }
    Gtk::Widget& editor() { return multiLine_ ? static_cast<Gtk::Widget&>(*textView_) : *entry_; }

    void addStyle(Gtk::Widget& widget)
    {
        widget.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // Margins then place the box in the overlay.
    static void placedAtStart(Gtk::Widget& widget)
    {
        widget.set_halign(Gtk::ALIGN_START);
        widget.set_valign(Gtk::ALIGN_START);
    }

    void applyStyle()
    {
        char text[256];
        snprintf(text, sizeof text,
                 "* { background: transparent; background-color: transparent; border: none; box-shadow: none; "
                 "color: #%06x; font-size: %.1fpx; padding: 0; min-height: 0; } "
                 "text { background-color: transparent; }",
                 unsigned(rgb_ & 0xFFFFFF), fontSize_ > 0 ? fontSize_ : 12.0);
        try {
            css_->load_from_data(text);
        } catch (const Glib::Error& error) {
            fprintf(stderr, "TextBoxView: style refused: %s\n", error.what().c_str());
        }
    }

    void place()
    {
        Gtk::Widget& widget = outer();
        widget.set_margin_start(int(frame_.x));
        widget.set_margin_top(int(frame_.y));
        widget.set_size_request(std::max(1, int(frame_.width)), std::max(1, int(frame_.height)));
    }

    void show(void* rootView, const Frame& frame, double fontSize, uint32_t rgb)
    {
        auto* overlay = static_cast<Gtk::Overlay*>(rootView);
        frame_ = frame;
        fontSize_ = fontSize;
        rgb_ = rgb;
        applyStyle();
        place();
        if (overlay_ != overlay) {
            hide();
            overlay->add_overlay(outer());
            // The box is the game's own: just above the game view, beneath whatever the window
            // stands over the game (an SDK screen the player has open).
            overlay->reorder_overlay(outer(), 0);
            overlay_ = overlay;
        }
        outer().show_all();
        editor().grab_focus();
    }

    void hide()
    {
        if (idle_.connected())
            idle_.disconnect();
        if (!overlay_)
            return;
        preedit_.clear();
        if (outer().get_parent() == overlay_)
            static_cast<Gtk::Container*>(overlay_)->remove(outer());
        overlay_ = nullptr;
    }

    // The cursor goes to the end, or stays where it was (within the new text).
    void setText(const std::string& text, bool keepCursor)
    {
        ++quiet_;
        if (multiLine_) {
            auto buffer = textView_->get_buffer();
            const int position = buffer->get_insert()->get_iter().get_offset();
            buffer->set_text(text);
            const int length = buffer->get_char_count();
            buffer->place_cursor(buffer->get_iter_at_offset(keepCursor ? std::min(position, length) : length));
        } else {
            const int position = entry_->get_position();
            entry_->set_text(text);
            const int length = entry_->get_text_length();
            entry_->set_position(keepCursor ? std::min(position, length) : length);
        }
        --quiet_;
    }

    std::string text() const
    {
        return multiLine_ ? std::string(textView_->get_buffer()->get_text()) : std::string(entry_->get_text());
    }

    void edited()
    {
        if (quiet_ > 0 || !overlay_)
            return;
        pending_ = true;
        // Ahead of the next event: the signals of one edit come in one dispatch, the next
        // key press in another.
        if (!idle_.connected())
            idle_ = Glib::signal_idle().connect(
                [this] {
                    flush();
                    return false;
                },
                Glib::PRIORITY_HIGH);
    }

    void flush()
    {
        if (idle_.connected())
            idle_.disconnect();
        if (!pending_)
            return;
        pending_ = false;
        if (changeHandler)
            changeHandler(text());
    }

    bool multiLine_;
    std::unique_ptr<Gtk::Entry> entry_;
    std::unique_ptr<Gtk::TextView> textView_;
    std::unique_ptr<Gtk::ScrolledWindow> scroller_;
    Glib::RefPtr<Gtk::CssProvider> css_ = Gtk::CssProvider::create();
    Gtk::Overlay* overlay_ = nullptr;
    Frame frame_;
    double fontSize_ = 0;
    uint32_t rgb_ = 0;
    Glib::ustring preedit_;
    int quiet_ = 0;
    bool pending_ = false;
    sigc::connection idle_;
    TextHandler changeHandler;
    std::function<void()> returnHandler;
};

TextBoxView::TextBoxView(bool multiLine) : widgets_(std::make_unique<Widgets>(multiLine)) {}

TextBoxView::~TextBoxView() = default;

bool TextBoxView::multiLine() const { return widgets_->multiLine_; }

void TextBoxView::show(void* rootView, const Frame& frame, double fontSize, uint32_t rgb)
{
    if (rootView)
        widgets_->show(rootView, frame, fontSize, rgb);
}

void TextBoxView::hide() { widgets_->hide(); }

bool TextBoxView::shown() const { return widgets_->overlay_ != nullptr; }

void TextBoxView::setFrame(const Frame& frame)
{
    widgets_->frame_ = frame;
    widgets_->place();
}

TextBoxView::Frame TextBoxView::frame() const { return widgets_->frame_; }

void TextBoxView::setTextColor(uint32_t rgb)
{
    widgets_->rgb_ = rgb;
    widgets_->applyStyle();
}

void TextBoxView::setAlign(Align align)
{
    const float x = align == Align::Center ? 0.5f : align == Align::Right ? 1.0f : 0.0f;
    if (widgets_->multiLine_)
        widgets_->textView_->set_justification(align == Align::Center  ? Gtk::JUSTIFY_CENTER
                                               : align == Align::Right ? Gtk::JUSTIFY_RIGHT
                                                                       : Gtk::JUSTIFY_LEFT);
    else
        widgets_->entry_->set_alignment(x);
}

void TextBoxView::setKeyboard(Keyboard keyboard)
{
    const Gtk::InputPurpose purpose = keyboard == Keyboard::Decimal  ? Gtk::INPUT_PURPOSE_NUMBER
                                      : keyboard == Keyboard::Secure ? Gtk::INPUT_PURPOSE_PASSWORD
                                                                     : Gtk::INPUT_PURPOSE_FREE_FORM;
    // Spelling help off, as autocorrection is.
    const Gtk::InputHints hints = Gtk::INPUT_HINT_NO_SPELLCHECK;
    if (widgets_->multiLine_) {
        widgets_->textView_->set_input_purpose(purpose == Gtk::INPUT_PURPOSE_PASSWORD ? Gtk::INPUT_PURPOSE_FREE_FORM
                                                                                       : purpose);
        widgets_->textView_->set_input_hints(hints);
        return;
    }
    widgets_->entry_->set_input_purpose(purpose);
    widgets_->entry_->set_input_hints(hints);
    widgets_->entry_->set_visibility(keyboard != Keyboard::Secure);
}

void TextBoxView::setText(const std::string& text, bool keepCursor) { widgets_->setText(text, keepCursor); }

std::string TextBoxView::text() const { return widgets_->text(); }

bool TextBoxView::composing() const { return !widgets_->preedit_.empty(); }

void TextBoxView::setChangeHandler(TextHandler handler) { widgets_->changeHandler = std::move(handler); }

void TextBoxView::setReturnHandler(std::function<void()> handler) { widgets_->returnHandler = std::move(handler); }

void TextBoxView::flush() { widgets_->flush(); }

} // namespace tolvan
