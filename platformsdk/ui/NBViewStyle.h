#pragma once
// Looks the screens give single views in code: borders, corners, the soft shadow of cards,
// and price texts whose first character (the currency sign) is set apart. All through GTK
// CSS and Pango attributes; texts stay plain text.

#include "platformsdk/ui/NBColor.h"

#include <string>

namespace Gtk {
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

class NBViewStyle {
public:
    static void setBorder(Gtk::Widget& widget, double width, const NBColor& color);
    static void setCornerRadius(Gtk::Widget& widget, double radius);
    // The card shadow: light grey (230/255), opacity 0.9, blur `shadowRadius`, offset.
    static void setShadow(Gtk::Widget& widget, double cornerRadius = 5, double shadowRadius = 3, double offsetX = 0,
                          double offsetY = 0);
    // A colour from the service (a tag's background), on one widget.
    static void setBackgroundColor(Gtk::Widget& widget, const NBColor& color);
    // The text with its first character (not byte) in `firstFontSize`, the rest as the label has it.
    static void setPriceText(Gtk::Label& label, const std::string& text, double firstFontSize);
};

} // namespace tolvan
