#pragma once
// The labels of the welfare and coupon rows: plain text (service texts are never markup),
// left-aligned, named so that a row's parts can be found, styled by a theme class.

#include <string>

namespace Gtk {
class Label;
} // namespace Gtk

namespace tolvan {

class NBCellLabel {
public:
    // A new managed label; `wrap` lets long texts run onto more lines.
    static Gtk::Label* create(const char* name, const std::string& text, const char* cssClass, bool wrap = false);
};

} // namespace tolvan
