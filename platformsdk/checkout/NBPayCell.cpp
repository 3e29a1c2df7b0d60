/*
 * Builds a pay-way row once and refills it from reply entries. setDic looks up the entry's code
 * among the known pay ways, and the result decides both the icon and whether a balance is shown.
 * The selection mark and the separator line are switched separately, so refilling a row leaves
 * them as they were.
 */
#include "platformsdk/checkout/NBPayCell.h"

#include "platformsdk/checkout/NBPayAmounts.h"
#include "platformsdk/checkout/NBPayBalances.h"
#include "platformsdk/checkout/NBPayWay.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBBundle.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace tolvan {
namespace {

constexpr int kRowHeight = 50;
constexpr int kIconSize = 24;

// "（余额:%.f平台币）" and "（余额:%.f元）": whole units, rounded to the nearest.
std::string balanceText(const NBPayWay& way, const NBPayBalances& balances)
{
    // The last branch takes xin for any other kind, so callers must first check isBalance, as
    // setDic does.
    const std::optional<NBDecimal>& amount = way.kind == NBPayWay::Kind::Coins ? balances.ptb
                                             : way.kind == NBPayWay::Kind::Voucher ? balances.djq
                                                                                  : balances.xin;
    // A balance the service did not send is shown as 0; 12.5 is shown as 13.
    std::string whole = NBPayAmounts::fixed(amount.value_or(*NBDecimal::parse("0")), 0);
    return "（余额:" + whole + (way.kind == NBPayWay::Kind::Coins ? "平台币）" : "元）");
}

} // namespace

NBPayCell::NBPayCell()
{
    auto* root = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    root->set_size_request(-1, kRowHeight);
    root->get_style_context()->add_class("nb-pay-cell");
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    // The row takes the height the separator leaves, so the contents fill the requested 50 pixels.
    row->set_vexpand(true);
    iconView_ = Gtk::manage(new Gtk::Image);
    iconView_->set_size_request(kIconSize, kIconSize);
    nameL_ = Gtk::manage(new Gtk::Label);
    nameL_->get_style_context()->add_class("nb-pay-name");
    moneyL_ = Gtk::manage(new Gtk::Label);
    moneyL_->get_style_context()->add_class("nb-pay-balance");
    // Keeps show_all, here or on a containing list, from revealing the balance label; only setDic
    // shows or hides it.
    moneyL_->set_no_show_all(true);
    statusBtn_ = Gtk::manage(new Gtk::Label);
    statusBtn_->get_style_context()->add_class("nb-pay-mark");
    statusBtn_->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*iconView_, Gtk::PACK_SHRINK);
    row->pack_start(*nameL_, Gtk::PACK_SHRINK);
    row->pack_start(*moneyL_, Gtk::PACK_SHRINK);
    row->pack_end(*statusBtn_, Gtk::PACK_SHRINK);
    auto* line = Gtk::manage(new Gtk::Separator);
    line->get_style_context()->add_class("nb-pay-line");
    root->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
    root->pack_start(*line, Gtk::PACK_SHRINK);
    root_ = root;
    line_ = line;
    root->show_all();
}

void NBPayCell::setDic(const PlistValue& dic, const NBPayBalances& balances)
{
    // Service texts are plain text, never markup.
    nameL_->set_text(NBValue::textValue(NBValue::get(dic, "b")));
    // An unknown code finds no pay way: the name still appears, but without balance or icon.
    const NBPayWay* way = NBPayWay::find(int(NBValue::integerValue(NBValue::get(dic, "z"))));
    if (way && way->isBalance()) {
        moneyL_->set_text(balanceText(*way, balances));
        moneyL_->show();
    } else {
        // A refilled cell may still carry the previous pay way's balance, so the text is cleared
        // as well as hidden.
        moneyL_->set_text("");
        moneyL_->hide();
    }
    Glib::RefPtr<Gdk::Pixbuf> icon = way ? NBBundle::sdkImageNamed(way->icon) : Glib::RefPtr<Gdk::Pixbuf>();
    if (icon)
        iconView_->set(icon->scale_simple(kIconSize, kIconSize, Gdk::INTERP_BILINEAR));
    else
        iconView_->clear();
}

void NBPayCell::setSelected(bool selected)
{
    // Kept beside the style class because isSelected answers from this field, not from the widget.
    selected_ = selected;
    markSelected(*statusBtn_, selected);
}

void NBPayCell::markSelected(Gtk::Widget& widget, bool selected)
{
    auto style = widget.get_style_context();
    if (selected)
        style->add_class("selected");
    else
        style->remove_class("selected");
}

// The line has no guard against show_all, so calling that on the row or its list afterwards brings
// a hidden line back.
void NBPayCell::setLineHidden(bool hidden) { line_->set_visible(!hidden); }

std::string NBPayCell::name() const { return nameL_->get_text(); }

// get_visible reports the label's own flag, not whether its parents are shown, so this works
// before the row is on screen.
std::string NBPayCell::balance() const { return moneyL_->get_visible() ? std::string(moneyL_->get_text()) : std::string(); }

// Clearing the image resets its storage type, so this is true only while a pixbuf is set.
bool NBPayCell::hasIcon() const { return iconView_->get_storage_type() == Gtk::IMAGE_PIXBUF; }

} // namespace tolvan
