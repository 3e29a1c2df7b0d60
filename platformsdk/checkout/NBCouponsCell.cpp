/*
 * Builds one coupon row out of GTK widgets and fills it from a coupon model. The constructor
 * creates the widgets once; setModel can then run again with another coupon, replacing the texts
 * and the button's state. A click goes through btnClick, which passes the stored model to the
 * block.
 */
#include "platformsdk/checkout/NBCouponsCell.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

namespace tolvan {
namespace {

constexpr int kRowHeight = 100;

Gtk::Label* label(const char* styleClass)
{
    auto* l = Gtk::manage(new Gtk::Label);
    l->set_use_markup(false);
    l->set_xalign(0);
    l->get_style_context()->add_class(styleClass);
    return l;
}

} // namespace

NBCouponsCell::NBCouponsCell()
{
    auto* bgView = Gtk::manage(new Gtk::Grid);
    bgView->set_size_request(-1, kRowHeight - 10);
    bgView->set_column_spacing(12);
    bgView->set_row_spacing(4);
    bgView->get_style_context()->add_class("nb-coupon-cell");
    couponsL_ = label("nb-coupon-value");
    showL_ = label("nb-coupon-kind");
    nameL_ = label("nb-coupon-name");
    moneyL_ = label("nb-coupon-detail");
    timeL_ = label("nb-coupon-detail");
    nameL_->set_hexpand(true);
    btn_ = Gtk::manage(new Gtk::Button("立即使用"));
    btn_->get_style_context()->add_class("nb-coupon-take");
    // Long titles wrap by words.
    if (auto* title = dynamic_cast<Gtk::Label*>(btn_->get_child()))
        title->set_line_wrap(true);
    btn_->set_valign(Gtk::ALIGN_CENTER);
    // The handler holds a bare pointer to this cell, so the cell must outlive any click on the
    // button.
    btn_->signal_clicked().connect([this] { btnClick(); });
    bgView->attach(*couponsL_, 0, 0, 1, 1);
    bgView->attach(*showL_, 0, 1, 1, 1);
    bgView->attach(*nameL_, 1, 0, 1, 1);
    bgView->attach(*moneyL_, 1, 1, 1, 1);
    bgView->attach(*timeL_, 1, 2, 1, 1);
    bgView->attach(*btn_, 2, 0, 1, 3);
    bgView->show_all();
    root_ = bgView;
}

void NBCouponsCell::setModel(const NBCouponsModel& model)
{
    model_ = model;
    // isEnabled reads this flag back rather than the model, so btnClick obeys whatever is set
    // here.
    btn_->set_sensitive(model.isUsable());
    nameL_->set_text(model.coupon_name);
    couponsL_->set_text(model.coupon_money + "元");
    moneyL_->set_text("满" + model.pay_money + "元可用");
    timeL_->set_text("有效期:" + model.av_time);
    showL_->set_text(model.kindText());
}

void NBCouponsCell::btnClick()
{
    // This method is public and can run without a real click, so it checks the sensitivity itself;
    // calling an empty std::function would throw.
    if (!isEnabled() || !couponsBlock_)
        return;
    // A copy: the block closes the chooser, and this cell with it.
    CouponsBlock block = couponsBlock_;
    // The block takes the model by reference, so it gets a local that outlives model_; no member
    // is touched after the call.
    NBCouponsModel chosen = model_;
    block(chosen);
}

bool NBCouponsCell::isEnabled() const { return btn_->get_sensitive(); }
std::string NBCouponsCell::nameText() const { return nameL_->get_text(); }
std::string NBCouponsCell::couponsText() const { return couponsL_->get_text(); }
std::string NBCouponsCell::moneyText() const { return moneyL_->get_text(); }
std::string NBCouponsCell::timeText() const { return timeL_->get_text(); }
std::string NBCouponsCell::showText() const { return showL_->get_text(); }

} // namespace tolvan
