/*
 * Sets up one paged list page whose title, service path and bar button depend on the kind, and
 * draws each record with a static row builder. The list page fetches through the loader made from
 * the descriptor and calls the builder for its rows. Activating a row uses nothing from the
 * record; it opens one stored address.
 */
#include "platformsdk/usercentre/NBSuOrderVC.h"

#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBUrlOpener.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/usercentre/NBSuRowText.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {

NBSuOrderVC::NBSuOrderVC(Kind kind) : kind_(kind)
{
    bool mine = kind == Kind::Mine;
    setTitle(mine ? "我的预约" : "游戏预约");
    // Only the reservable list gets the button, so the player's own list cannot push further
    // copies of itself.
    if (!mine) {
        auto* navBtn = Gtk::manage(new Gtk::Button("我的预约"));
        navBtn->set_size_request(80, 25);
        navBtn->set_relief(Gtk::RELIEF_NONE);
        navBtn->get_style_context()->add_class("nb-su-nav-button");
        navBtn->signal_clicked().connect([this] { goToMyOrderVc(); });
        setRightItem(navBtn);
    }
    ListDescriptor descriptor;
    descriptor.path = NBEndpointTable::value(mine ? NBEndpoint::MyReservations : NBEndpoint::ReservableGames);
    descriptor.channel = ListDescriptor::Channel::Plain;
    descriptor.shape = ListDescriptor::ReplyShape::TopLevel;
    // The parameters are built when the loader asks for them, not here, so a request carries the
    // account and channel stored at that moment.
    descriptor.parameters = [] {
        ShareVale& share = ShareVale::sharedInstance();
        NBParameters p;
        p.set("username", share.userName());
        p.set("type", "ios");
        p.set("cpsId", share.chanelid());
        return p;
    };
    // The row builder is static and the activation handler captures nothing, so neither holds a
    // pointer back to this page.
    list_ = std::make_unique<PagedListPage>(descriptor.loader(), &NBSuOrderVC::buildRow);
    // Any row hands over to the box app; without its address nothing happens.
    list_->setOnActivate([](const PlistValue&) {
        std::string box = ShareVale::sharedInstance().iosWapBoxUrl().value_or("");
        if (!box.empty()) {
            NBUrlOpener::open(box);
        }
    });
    setContent(list_->widget());
    // Started last, once the row builder, the activation handler and the content are in place.
    list_->start();
}

// The list's widget belongs to list_, so it is taken out of the page before that member is
// destroyed.
NBSuOrderVC::~NBSuOrderVC()
{
    if (auto* parent = list_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(list_->widget());
    }
}

void NBSuOrderVC::goToMyOrderVc()
{
    // Without a navigation controller the page is not on a stack, and the tap does nothing.
    if (NavController* nav = navigation()) {
        nav->push(std::make_unique<NBSuOrderVC>(Kind::Mine));
    }
}

// The row is managed, so the container it is packed into takes it over. Missing fields become
// empty texts; the row is still built.
Gtk::Widget* NBSuOrderVC::buildRow(const PlistValue& game)
{
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    row->set_name("NBSuOrderCell");
    row->get_style_context()->add_class("nb-row");
    auto* iconView = Gtk::manage(new Gtk::Image);
    iconView->set_size_request(60, 60);
    NBWebImage::setGameIcon(*iconView, NBSuRowText::field(game, "pic1"), "nb_tab_gamePlace.png");
    row->pack_start(*iconView, false, false);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    row->pack_start(*column, true, true);
    auto* nameLine = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    NBSuRowText::add(*nameLine, NBSuRowText::field(game, "gamename"), "nameL", "nb-row-title");
    std::string discount = NBSuRowText::field(game, "box_discount");
    // Padded with two spaces on each side, so a discount of "5" is shown as "  5  ". An empty
    // discount gets no padding, and its label is hidden below.
    Gtk::Label* tagL = NBSuRowText::add(*nameLine, discount.empty() ? "" : "  " + discount + "  ", "tagL", "nb-su-discount");
    // Without this, the show_all at the end of the method would bring an empty discount label
    // back. It also means the label's visibility has to be set by hand.
    tagL->set_no_show_all(true);
    tagL->set_visible(!discount.empty());
    column->pack_start(*nameLine, false, false);
    // The three texts are joined by single spaces: welfare "A", size "2G" and 15 downloads give "A
    // 2G 15人在玩".
    NBSuRowText::add(*column, NBSuRowText::field(game, "welfare") + " " + NBSuRowText::field(game, "gamesize") + " " + NBSuRowText::field(game, "downloadnum") + "人在玩",
          "showL", "nb-row-detail");
    auto* tags = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    PlistValue fuli = NBValue::get(game, "fuli");
    // The pointer looks into the local fuli, which therefore has to live until the loop is done.
    // It is null when the field is not an array, and then no tag is shown.
    const PlistValue::Array* list = fuli.array();
    // Three labels are made for each row, whatever the record holds. With two entries in the
    // array, tag10 and tag11 are filled and shown, while tag12 stays empty and hidden; a fourth
    // entry is ignored.
    for (size_t i = 0; i < 3; ++i) {
        bool shown = list && list->size() > i;
        Gtk::Label* tag = NBSuRowText::add(*tags, shown ? " " + NBValue::textValue((*list)[i]) + " " : "",
                                ("tag" + std::to_string(10 + i)).c_str(), "nb-su-welfare-tag");
        tag->set_no_show_all(true);
        tag->set_visible(shown);
    }
    column->pack_start(*tags, false, false);
    row->show_all();
    return row;
}

} // namespace tolvan
