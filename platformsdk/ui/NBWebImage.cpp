#include "platformsdk/ui/NBWebImage.h"

#include "platform/HttpClient.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBText.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/image.h>

#include <map>

namespace tolvan {

namespace {

constexpr size_t kCacheEntries = 64;

std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>>& cache()
{
    static std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> images;
    return images;
}

Glib::RefPtr<Gdk::Pixbuf> decode(const std::string& bytes)
{
    try {
        auto loader = Gdk::PixbufLoader::create();
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        return loader->get_pixbuf();
    } catch (const Glib::Error&) {
        return {};
    }
}

} // namespace

void NBWebImage::setGameIcon(Gtk::Image& image, const std::string& url, const std::string& placeIcon)
{
    if (!NBText::isURL(url)) {
        if (!placeIcon.empty()) {
            image.set(NBBundle::sdkImageNamed(placeIcon));
        }
        return;
    }
    if (auto found = cache().find(url); found != cache().end()) {
        image.set(found->second);
        return;
    }
    if (!placeIcon.empty()) {
        image.set(NBBundle::sdkImageNamed(placeIcon));
    } else {
        image.clear();
    }
    // The request holds the image view until it answers, so a view closed meanwhile is not
    // touched after it is gone; its latest address wins when several are under way.
    image.reference();
    image.set_data("nb-web-image-url", new std::string(url), [](void* data) { delete static_cast<std::string*>(data); });
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    HttpClient::shared().send(request, [&image, url](HttpResponse response) {
        auto* wanted = static_cast<std::string*>(image.get_data("nb-web-image-url"));
        if (response.ok()) {
            if (auto pixbuf = decode(response.body)) {
                if (cache().size() >= kCacheEntries) {
                    cache().erase(cache().begin());
                }
                cache()[url] = pixbuf;
                if (wanted && *wanted == url) {
                    image.set(pixbuf);
                }
            }
        }
        image.unreference();
    });
}

void NBWebImage::clearCache()
{
    cache().clear();
}

} // namespace tolvan
