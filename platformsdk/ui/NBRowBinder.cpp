#include "platformsdk/ui/NBRowBinder.h"

#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBBundle.h"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/label.h>

namespace tolvan {

Gtk::Widget* NBRowBinder::build(const std::string& layout, const std::vector<Binding>& bindings, const PlistValue& row)
{
    auto builder = NBBundle::layout(layout);
    if (!builder) {
        return nullptr;
    }
    Gtk::Widget* root = nullptr;
    builder->get_widget("row", root);
    if (!root) {
        return nullptr;
    }
    for (const auto& binding : bindings) {
        auto* label = dynamic_cast<Gtk::Label*>(builder->get_object(binding.objectId).get());
        if (label) {
            label->set_use_markup(false);
            label->set_text(NBValue::textValue(NBValue::get(row, binding.key)));
        }
    }
    // The builder's reference goes with the builder: a holder takes the row over first.
    auto* holder = Gtk::manage(new Gtk::Box);
    holder->pack_start(*root, true, true);
    holder->show_all();
    return holder;
}

} // namespace tolvan
