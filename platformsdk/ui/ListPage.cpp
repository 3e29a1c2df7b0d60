/*
 * Assembles a list screen from its descriptor: requests come from the descriptor's loader, rows
 * from its layout and bindings, and the list's widget becomes the page's content.
 */
#include "platformsdk/ui/ListPage.h"

#include "platformsdk/ui/NBBundle.h"

#include <gtkmm/builder.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

namespace tolvan {

ListPage::ListPage(ListDescriptor descriptor) : descriptor_(std::move(descriptor))
{
    // The row builder reads descriptor_ through this page. descriptor_ is declared before list_,
    // so it is built first and destroyed last.
    list_ = std::make_unique<PagedListPage>(descriptor_.loader(), [this](const PlistValue& row) {
        return NBRowBinder::build(descriptor_.rowLayout, descriptor_.bindings, row);
    });
    if (!descriptor_.emptyText.empty()) {
        if (auto builder = NBBundle::layout("ListEmpty")) {
            Gtk::Widget* empty = nullptr;
            Gtk::Label* text = nullptr;
            builder->get_widget("empty", empty);
            builder->get_widget("text", text);
            // The placeholder is used only when the layout has both objects; otherwise the list
            // goes without one.
            if (empty && text) {
                text->set_text(descriptor_.emptyText);
                list_->setEmptyView(empty);
            }
        }
    }
    if (descriptor_.onTap) {
        list_->setOnActivate(descriptor_.onTap);
    }
    setContent(list_->widget());
}

ListPage::~ListPage()
{
    // The list's widget belongs to the list; take it out of the page first.
    if (auto* parent = list_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(list_->widget());
    }
}

void ListPage::start()
{
    list_->start();
}

} // namespace tolvan
