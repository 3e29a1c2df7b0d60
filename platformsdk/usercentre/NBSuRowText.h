#pragma once
// The texts of the user centre's rows: a record's field as text, and a named label packed
// into a row, always plain text (service texts are never markup), left-aligned, with its style.

#include "platform/PlistValue.h"

#include <string>

namespace Gtk {
class Box;
class Label;
} // namespace Gtk

namespace tolvan {

class NBSuRowText {
public:
    // The value under `key` as text; empty when missing.
    static std::string field(const PlistValue& record, const char* key);
    // A new managed label packed at the end of `box`; no style class when null.
    static Gtk::Label* add(Gtk::Box& box, const std::string& text, const char* name, const char* styleClass = nullptr);
};

} // namespace tolvan
