#pragma once
// One list row from a layout of the resource bundle: the layout's "row" object, with each
// bound label set from its key of the row record as plain text. A cell is made once per row;
// lists are paged and small, so cells are not reused.

#include "platform/PlistValue.h"

#include <string>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBRowBinder {
public:
    struct Binding {
        std::string objectId;
        std::string key;
    };

    // A new managed row widget; null when the layout is missing or has no "row". A binding
    // whose object is not a label is left alone.
    static Gtk::Widget* build(const std::string& layout, const std::vector<Binding>& bindings, const PlistValue& row);
};

} // namespace tolvan
