#include "platformsdk/ui/NBUpdateView.h"

#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/NBUrlOpener.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tolvan {
namespace {

constexpr const char* kPromptName = "NBUpdateView";

} // namespace

bool NBUpdateView::isShown(const LayerHost& host)
{
    for (Gtk::Widget* layer : host.layers()) {
        if (layer->get_name() == kPromptName)
            return true;
    }
    return false;
}

bool NBUpdateView::show(LayerHost& host, const std::string& updateUrl)
{
    if (isShown(host))
        return false;
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    card->set_name(kPromptName);
    card->get_style_context()->add_class("nb-card");
    card->set_halign(Gtk::ALIGN_CENTER);
    card->set_valign(Gtk::ALIGN_CENTER);
    card->set_size_request(300, 160);
    auto* title = Gtk::manage(new Gtk::Label("发现新版本"));
    title->get_style_context()->add_class("nb-title");
    auto* text = Gtk::manage(new Gtk::Label("当前版本过低，请更新后再登录"));
    text->set_line_wrap(true);
    auto* button = Gtk::manage(new Gtk::Button("立即更新"));
    button->set_name("NBUpdateView.goToUrl");
    button->signal_clicked().connect([updateUrl] { goToUrl(updateUrl); });
    card->pack_start(*title, Gtk::PACK_SHRINK);
    card->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    card->pack_start(*button, Gtk::PACK_SHRINK);
    card->property_margin() = 16;
    card->show_all();
    host.add(LayerHost::Layer::Presented, *card);
    return true;
}

void NBUpdateView::goToUrl(const std::string& updateUrl) { NBUrlOpener::open(updateUrl); }

} // namespace tolvan
