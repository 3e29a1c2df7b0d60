#include "platform/Clipboard.h"

#include <gtk/gtk.h>

namespace tolvan {
namespace {

struct ClipboardState {
    GtkClipboard* clipboard = nullptr;
    std::string text;
    // Answers of requests made before the latest local change are stale.
    unsigned generation = 0;
};

ClipboardState& state()
{
    static ClipboardState instance;
    return instance;
}

void received(GtkClipboard*, const gchar* text, gpointer data)
{
    if (GPOINTER_TO_UINT(data) != state().generation)
        return;
    state().text = text ? text : "";
}

void requestText()
{
    ClipboardState& clipboard = state();
    gtk_clipboard_request_text(clipboard.clipboard, received, GUINT_TO_POINTER(clipboard.generation));
}

void ownerChanged(GtkClipboard*, GdkEvent*, gpointer)
{
    ++state().generation;
    requestText();
}

} // namespace

bool Clipboard::startWatching()
{
    ClipboardState& clipboard = state();
    if (clipboard.clipboard)
        return true;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    clipboard.clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!clipboard.clipboard)
        return false;
    g_signal_connect(clipboard.clipboard, "owner-change", G_CALLBACK(ownerChanged), nullptr);
    requestText();
    return true;
}

bool Clipboard::setText(const std::string& text)
{
    if (!startWatching())
        return false;
    ClipboardState& clipboard = state();
    ++clipboard.generation;
    clipboard.text = text;
    gtk_clipboard_set_text(clipboard.clipboard, text.data(), gint(text.size()));
    // A clipboard manager may keep the text after the app ends; GTK hands it over at exit
    // (storing it now would wait for the manager inside the caller).
    gtk_clipboard_set_can_store(clipboard.clipboard, nullptr, 0);
    return true;
}

std::string Clipboard::text()
{
    if (!startWatching())
        return {};
    return state().text;
}

} // namespace tolvan
