/*
 * Lists a game's activities as paged cards and opens the tapped one as a web page. The constructor
 * describes the request, hands its loader and the card builder to a PagedListPage, and starts that
 * list last, once its empty view, tap handler and content are in place. A tap passes the
 * activity's values to openActivity, which pushes a web page onto the host's navigation stack.
 * That page hides the stack's bar while it is open, and its pop handler puts the bar back as it
 * was.
 */
#include "platformsdk/welfare/NBActivityVC.h"

#include "base/RuntimeLog.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBBundle.h"
#include "platformsdk/ui/NBColor.h"
#include "platformsdk/ui/NBViewStyle.h"
#include "platformsdk/ui/NBWebImage.h"
#include "platformsdk/ui/NBWebPage.h"
#include "platformsdk/ui/NavController.h"
#include "platformsdk/ui/PagedListPage.h"
#include "platformsdk/welfare/NBCellLabel.h"
#include "platformsdk/welfare/NBWelfareRequests.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolvan {

namespace {

std::string field(const PlistValue& activity, const char* key)
{
    return NBValue::textValue(NBValue::get(activity, key));
}

// An activity's web page on the tab's stack. The web page draws its own bar, so the stack's
// bar steps aside while it is on top; its back at the start of the history pops it.
class ActivityWebPage : public Page {
public:
    // The initializer list reads the bar's state before the body hides it, so barWasHidden_
    // describes the stack as this page found it. If the bar was hidden already, going back leaves
    // it hidden.
    ActivityWebPage(const std::string& url, NavController& nav)
        : web_("", url), nav_(nav), barWasHidden_(nav.isBarHidden())
    {
        web_.setIsShowSuperVc(true);
        web_.setPopHandler([this] {
            // Restoring comes before the pop: the stack owns this page, so pop() may destroy it
            // along with nav_ and barWasHidden_.
            nav_.setBarHidden(barWasHidden_);
            nav_.pop();
        });
        web_.load();
        setContent(web_.widget());
        nav_.setBarHidden(true);
    }

    ~ActivityWebPage() override
    {
        // Members are destroyed before the Page base, so the web view's widget is taken out of its
        // container while web_ still exists.
        if (auto* parent = web_.widget().get_parent()) {
            static_cast<Gtk::Container*>(parent)->remove(web_.widget());
        }
    }

private:
    NBWebPage web_;
    NavController& nav_;
    bool barWasHidden_;
};

Gtk::Widget* emptyView()
{
    auto* view = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5));
    view->set_size_request(200, 120);
    view->set_halign(Gtk::ALIGN_CENTER);
    view->set_valign(Gtk::ALIGN_CENTER);
    view->set_margin_top(80);
    auto* picture = Gtk::manage(new Gtk::Image(NBBundle::sdkImageNamed("nb_tab_noPic.png")));
    picture->set_size_request(120, 95);
    view->pack_start(*picture, false, false);
    auto* text = Gtk::manage(new Gtk::Label);
    text->set_use_markup(false);
    text->set_text(NBActivityVC::kEmptyText);
    text->get_style_context()->add_class("nb-welfare-text");
    view->pack_start(*text, false, false);
    return view;
}

} // namespace

// Without a host the page stands in for it, so host_ is never null and openActivity needs no check
// for it.
NBActivityVC::NBActivityVC(Page* host) : host_(host ? host : this)
{
    ListDescriptor activities;
    activities.path = NBWelfareRequests::kActivitiesPath;
    activities.parameters = [] { return NBWelfareRequests::activities(); };
    activities.shape = ListDescriptor::ReplyShape::TopLevel;
    activities.toastRefusal = false;
    list_ = std::make_unique<PagedListPage>(activities.loader(), &NBActivityVC::buildCell);
    list_->setEmptyView(emptyView());
    list_->setOnActivate([this](const PlistValue& activity) { openActivity(activity); });
    list_->widget().get_style_context()->add_class("nb-welfare");
    setContent(list_->widget());
    list_->start();
}

NBActivityVC::~NBActivityVC()
{
    // The list's widget leaves its container here, before list_ is destroyed ahead of the Page
    // base.
    if (auto* parent = list_->widget().get_parent()) {
        static_cast<Gtk::Container*>(parent)->remove(list_->widget());
    }
}

PagedListPage& NBActivityVC::list()
{
    return *list_;
}

Gtk::Widget* NBActivityVC::buildCell(const PlistValue& activity)
{
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    card->get_style_context()->add_class("nb-activity-card");
    auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* tag = NBCellLabel::create("tag", field(activity, "flag"), "nb-activity-tag");
    NBViewStyle::setBackgroundColor(*tag, NBColor::colorWithHexString(field(activity, "flag_color")));
    top->pack_start(*tag, false, false);
    auto* title = NBCellLabel::create("title", field(activity, "post_title"), "nb-gift-name");
    // The title gets the spare width and ellipsizes, so a long one is cut short instead of
    // widening the card.
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    top->pack_start(*title, true, true);
    card->pack_start(*top, false, false);
    auto* time = NBCellLabel::create("time", "发布时间：" + field(activity, "post_date"), "nb-gift-detail");
    card->pack_start(*time, false, false);
    auto* picture = Gtk::manage(new Gtk::Image);
    picture->set_name("picture");
    NBWebImage::setGameIcon(*picture, field(activity, "pic1"), "");
    card->pack_start(*picture, false, false);
    card->show_all();
    return card;
}

void NBActivityVC::openActivity(const PlistValue& activity)
{
    // Asked for at each tap, since a page may join a stack only after its construction; without
    // one the tap is logged and dropped.
    NavController* nav = host_->navigation();
    if (!nav) {
        runtimeLog(LogLevel::Info, "activities: no navigation stack to open the activity on");
        return;
    }
    nav->push(std::make_unique<ActivityWebPage>(field(activity, "openurl"), *nav));
}

} // namespace tolvan
