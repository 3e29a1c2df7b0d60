/*
 * Reports the size of the primary monitor, or of the first one when none is marked primary;
 * without a display or monitor the result is a default DisplaySize.
 */
#include "platform/DisplayInfo.h"

#include <gdk/gdk.h>

namespace tolvan {

DisplaySize mainDisplayInfo()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return {};
    GdkRectangle geometry;
    // GDK gives application pixels here, before any scale factor.
    gdk_monitor_get_geometry(monitor, &geometry);
    return {geometry.width, geometry.height};
}

bool displayAvailable() { return gdk_display_get_default() != nullptr; }

} // namespace tolvan
