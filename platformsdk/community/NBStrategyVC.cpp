#include "platformsdk/community/NBStrategyVC.h"

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/ui/NBSuWebPage.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

Gtk::Widget* articleRow(const PlistValue& article)
{
    auto builder = NBBundle::layout("NBStrategyCell");
    Gtk::Widget* root = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* time = nullptr;
    Gtk::Image* picture = nullptr;
    if (!builder) {
        return nullptr;
    }
    builder->get_widget("row", root);
    builder->get_widget("nameL", name);
    builder->get_widget("timeL", time);
    builder->get_widget("picView", picture);
    if (!root || !name || !time || !picture) {
        return nullptr;
    }
    name->set_text(NBValue::textValue(NBValue::get(article, "post_title")));
    time->set_text("发布时间：" + NBValue::textValue(NBValue::get(article, "post_date")));
    NBWebImage::setGameIcon(*picture, NBValue::textValue(NBValue::get(article, "pic1")), "");
    // The builder's reference goes with the builder: a holder takes the row over first.
    auto* holder = Gtk::manage(new Gtk::Box);
    holder->pack_start(*root, true, true);
    holder->show_all();
    return holder;
}

Gtk::Widget* emptyView()
{
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5));
    box->set_size_request(200, 120);
    box->set_halign(Gtk::ALIGN_CENTER);
    box->set_margin_top(80);
    auto* image = Gtk::manage(new Gtk::Image(NBBundle::sdkImageNamed("nb_tab_noPic.png")));
    auto* label = Gtk::manage(new Gtk::Label(NBStrategyVC::kEmptyText));
    label->set_use_markup(false);
    label->get_style_context()->add_class("nb-empty-text");
    box->pack_start(*image, false, false);
    box->pack_start(*label, false, false);
    return box;
}

} // namespace

PagedList::Loader NBStrategyVC::loader()
{
    return [](int pagecode, PagedList::ReplyCallback answer) {
        ShareVale& share = ShareVale::sharedInstance();
        NBParameters parameters;
        parameters.set("username", share.userName());
        parameters.set("gid", share.gameID());
        parameters.set("cpsId", share.chanelid());
        parameters.set("type", "ios");
        parameters.set("appid", share.appID());
        parameters.set("pagecode", PlistValue(int64_t(pagecode)));
        PlainRequestChannel::sharedTool().PostWithURLString(
            kPath, parameters,
            [answer](const PlistValue& reply) {
                PagedList::Reply page;
                page.ok = true;
                PlistValue lists = NBValue::get(reply, "lists");
                if (const auto* rows = lists.array()) {
                    page.rows = *rows;
                }
                page.nowPage = int(NBValue::integerValue(NBValue::get(reply, "now_page")));
                page.totalPage = int(NBValue::integerValue(NBValue::get(reply, "total_page")));
                answer(std::move(page));
            },
            [answer](const NBRequestError&) { answer(PagedList::Reply()); });
    };
}

NBStrategyVC::NBStrategyVC()
{
    CommunityBundle::install();
    list_ = std::make_unique<PagedListPage>(loader(), articleRow);
    list_->setEmptyView(emptyView());
    list_->setOnActivate([this](const PlistValue& article) {
        NBSuWebPage::push(stack(), "", NBValue::textValue(NBValue::get(article, "openurl")));
    });
    list_->widget().get_style_context()->add_class("nb-community");
    setContent(list_->widget());
}

NBStrategyVC::~NBStrategyVC() = default;

NavController* NBStrategyVC::stack() const
{
    return owner_ ? owner_->navigation() : navigation();
}

void NBStrategyVC::start()
{
    list_->start();
}

} // namespace tolvan
