/*
 * Lays out a coupon row from parts the caller has already built: stub parts stacked in a left
 * column 110 wide, texts centred vertically in the remaining width. The parts are packed in the
 * order given.
 */
#include "platformsdk/welfare/NBCouponCell.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolvan {

Gtk::Widget* NBCouponCell::create(const char* look, const std::vector<Gtk::Widget*>& stub,
                                  const std::vector<Gtk::Widget*>& texts, int height)
{
    auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    cell->set_name("cell");
    cell->set_size_request(-1, height);
    cell->get_style_context()->add_class("nb-coupon");
    cell->get_style_context()->add_class(look);
    auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    left->get_style_context()->add_class("nb-coupon-stub");
    left->set_size_request(110, -1);
    for (auto* part : stub) {
        if (auto* label = dynamic_cast<Gtk::Label*>(part)) {
            // Centres stub labels, overriding the left alignment that NBCellLabel gives; parts
            // that are not labels keep their own.
            label->set_xalign(0.5);
        }
        left->pack_start(*part, false, false);
    }
    left->set_valign(Gtk::ALIGN_FILL);
    // front() is undefined on an empty vector, so a stub without parts gets no top margin.
    if (!stub.empty()) {
        stub.front()->set_margin_top(16);
    }
    cell->pack_start(*left, false, false);
    auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    right->set_valign(Gtk::ALIGN_CENTER);
    for (auto* part : texts) {
        right->pack_start(*part, false, false);
    }
    cell->pack_start(*right, true, true);
    cell->show_all();
    return cell;
}

} // namespace tolvan
