#include "platform/Clipboard.h"

#include <gtk/gtk.h>

namespace tolvan {
namespace {

GtkClipboard* systemClipboard()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

} // namespace

bool Clipboard::setText(const std::string& text)
{
    GtkClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    gtk_clipboard_set_text(clipboard, text.data(), gint(text.size()));
    // Let a clipboard manager keep the text after the app ends.
    gtk_clipboard_store(clipboard);
    return true;
}

std::string Clipboard::text()
{
    GtkClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return {};
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

} // namespace tolvan
