#pragma once
// The web image loader: shows a placeholder from the resource bundle, fetches the address
// and shows the image once it arrives. Fetched images stay in a small in-memory cache for the
// process. A failed fetch leaves the placeholder. Main thread only.

#include <string>

namespace Gtk {
class Image;
} // namespace Gtk

namespace tolvan {

class NBWebImage {
public:
    // An address that passes NBText::isURL is fetched, with the named bundle image as the
    // placeholder (none when the name is empty); otherwise the named image alone is shown; with
    // neither, the image view is left as it is.
    static void setGameIcon(Gtk::Image& image, const std::string& url, const std::string& placeIcon);
    // Drops the cache (tests).
    static void clearCache();
};

} // namespace tolvan
