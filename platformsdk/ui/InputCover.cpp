#include "platformsdk/ui/InputCover.h"

#include "platformsdk/ui/LayerHost.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

namespace tolvan {

namespace {

constexpr const char* kBackdropKey = "tolvan-backdrop";
constexpr const char* kHeldKey = "tolvan-held-siblings";

// What a cover that holds the input made insensitive, to give back as it goes. The pointers
// are weak: a widget destroyed meanwhile is left alone.
struct HeldSiblings {
    std::vector<std::unique_ptr<gpointer>> widgets;

    void hold(GtkWidget* widget)
    {
        auto slot = std::make_unique<gpointer>(widget);
        g_object_add_weak_pointer(G_OBJECT(widget), slot.get());
        gtk_widget_set_sensitive(widget, FALSE);
        widgets.push_back(std::move(slot));
    }

    void giveBack()
    {
        for (auto& slot : widgets) {
            if (*slot) {
                g_object_remove_weak_pointer(G_OBJECT(*slot), slot.get());
                gtk_widget_set_sensitive(GTK_WIDGET(*slot), TRUE);
            }
        }
        widgets.clear();
    }

    ~HeldSiblings() { giveBack(); }
};

// The screen's edge: the window's overlay that holds the SDK's layers, or the window.
bool isScreenEdge(GtkWidget* widget)
{
    LayerHost* host = LayerHost::current();
    return GTK_IS_WINDOW(widget) || (host && widget == GTK_WIDGET(host->overlay().gobj()));
}

} // namespace

Gtk::EventBox* InputCover::create(const char* styleClass)
{
    // An event box with its own window swallows every click and key.
    auto* cover = Gtk::manage(new Gtk::EventBox);
    cover->set_above_child(false);
    cover->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                      Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::TOUCH_MASK);
    cover->signal_button_press_event().connect([](GdkEventButton*) { return true; });
    cover->signal_button_release_event().connect([](GdkEventButton*) { return true; });
    cover->get_style_context()->add_class(styleClass);
    markBackdrop(*cover);
    return cover;
}

void InputCover::holdInput(Gtk::EventBox& cover)
{
    // Everything of the screen beside the cover goes insensitive while it shows: at each level
    // from the cover up to the screen, the other children (the page beneath, the navigation
    // bar, the user centre's tab bar). An insensitive control takes neither a press nor the
    // keyboard, and looks it; other screens (a checkout that opens above) are left alone.
    // Given back as the cover leaves the view, whichever way it leaves.
    auto* held = new HeldSiblings;
    g_object_set_data_full(G_OBJECT(cover.gobj()), kHeldKey, held,
                           [](gpointer data) { delete static_cast<HeldSiblings*>(data); });
    cover.signal_map().connect([&cover, held] {
        held->giveBack();
        GtkWidget* child = GTK_WIDGET(cover.gobj());
        for (GtkWidget* parent = gtk_widget_get_parent(child); parent && !isScreenEdge(parent);
             child = parent, parent = gtk_widget_get_parent(parent)) {
            if (!GTK_IS_CONTAINER(parent))
                continue;
            GList* siblings = gtk_container_get_children(GTK_CONTAINER(parent));
            for (GList* item = siblings; item; item = item->next) {
                auto* sibling = GTK_WIDGET(item->data);
                if (sibling != child && gtk_widget_get_sensitive(sibling))
                    held->hold(sibling);
            }
            g_list_free(siblings);
        }
        // A control beneath that had the keyboard would still take the keys: it has it no more.
        if (auto* window = dynamic_cast<Gtk::Window*>(cover.get_toplevel())) {
            Gtk::Widget* focus = window->get_focus();
            if (focus && focus != &cover && !focus->is_ancestor(cover))
                window->unset_focus();
        }
    });
    cover.signal_unmap().connect([held] { held->giveBack(); });
    // Tab goes round the cover's own controls: past its last, back to its first.
    cover.signal_focus().connect(
        [&cover](Gtk::DirectionType direction) {
            if (cover.get_child() && cover.get_child()->child_focus(direction))
                return true;
            if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
                return true;
            if (auto* window = dynamic_cast<Gtk::Window*>(cover.get_toplevel()))
                window->unset_focus();
            if (cover.get_child())
                cover.get_child()->child_focus(direction);
            return true;
        },
        false);
}

void InputCover::markBackdrop(Gtk::Widget& widget)
{
    g_object_set_data(G_OBJECT(widget.gobj()), kBackdropKey, GINT_TO_POINTER(1));
}

bool InputCover::pressLandsOnBackdrop(Gtk::Widget* target)
{
    if (!target)
        return false;
    // An insensitive widget (beside a cover that holds the input) takes no press either.
    return g_object_get_data(G_OBJECT(target->gobj()), kBackdropKey) || !target->is_sensitive();
}

} // namespace tolvan
