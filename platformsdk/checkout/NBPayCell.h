#pragma once
// One pay way of the checkout as a list row: its icon, its name, the balance left for the
// pay ways that spend one, and a mark for the chosen row. Plain text throughout.

#include "platform/PlistValue.h"

#include <string>

namespace Gtk {
class Image;
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

struct NBPayBalances;

class NBPayCell {
public:
    NBPayCell();
    NBPayCell(const NBPayCell&) = delete;
    NBPayCell& operator=(const NBPayCell&) = delete;

    // The row widget (managed: the list that holds it owns it).
    Gtk::Widget& widget() { return *root_; }

    // Shows a row of the pay-way reply ("z" code, "b" name) with the balance it spends.
    void setDic(const PlistValue& dic, const NBPayBalances& balances);
    void setSelected(bool selected);
    void setLineHidden(bool hidden);

    std::string name() const;
    // Empty for a pay way without a balance.
    std::string balance() const;
    bool isSelected() const { return selected_; }
    bool hasIcon() const;

    // Gives a mark or button the theme's "selected" look, or takes it away.
    static void markSelected(Gtk::Widget& widget, bool selected);

private:
    Gtk::Widget* root_ = nullptr;
    Gtk::Image* iconView_ = nullptr;
    Gtk::Label* nameL_ = nullptr;
    Gtk::Label* moneyL_ = nullptr;
    Gtk::Label* statusBtn_ = nullptr;
    Gtk::Widget* line_ = nullptr;
    bool selected_ = false;
};

} // namespace tolvan
