/*
 * Puts a comment's header cell, the list of its replies and the input bar into one column. The
 * header draws from the caller's record, while the replies get records of their own through
 * `rows_`. The comment's id ties the parts together: the loader asks for replies with it, and
 * post() sends new text under it.
 */
#include "platformsdk/community/NBPingTwoVC.h"

#include "platformsdk/community/CommunityBundle.h"
#include "platformsdk/community/NBCommentRequests.h"
#include "platformsdk/community/NBInputView.h"
#include "platformsdk/community/NBPingCell.h"
#include "platformsdk/community/NBPingRows.h"
#include "platformsdk/ui/LayerHost.h"
#include "platformsdk/ui/PagedListPage.h"

#include <gdkmm/screen.h>
#include <gtkmm/box.h>

#include <cmath>

namespace tolvan {

namespace {

// The width the header's text is measured at: the SDK's top window, else the screen.
double mainScreenWidth()
{
    // GTK gives a widget a width of 1 until it is laid out, so such a width is passed over for the
    // screen's.
    if (LayerHost* host = LayerHost::current(); host && host->width() > 1) {
        return host->width();
    }
    auto screen = Gdk::Screen::get_default();
    return screen ? screen->get_width() : 375;
}

} // namespace

struct NBPingTwoVC::Widgets {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Widget* headView = nullptr;
};

NBPingTwoVC::NBPingTwoVC(std::shared_ptr<NBPingModel> headModel)
    : headModel_(headModel ? std::move(headModel) : std::make_shared<NBPingModel>())
    , widgets_(std::make_unique<Widgets>())
{
    CommunityBundle::install();
    setTitle("评论");
    auto& w = *widgets_;
    w.column.get_style_context()->add_class("nb-community");
    // Asks for the stack at the time of the tap, not while the page is still being built.
    auto navigation = [this] { return this->navigation(); };
    w.headView = NBPingCell::create(NBPingCell::Kind::Header, headModel_, navigation);
    if (w.headView) {
        headCell_ = NBPingCell::of(*w.headView);
        // The height is rounded up, so 179.5 becomes 180 and the text is not cut short. The width
        // is left to the column.
        w.headView->set_size_request(-1, headHeight());
        w.column.pack_start(*w.headView, false, false);
    }

    rows_ = std::make_unique<NBPingRows>(NBPingCell::Kind::Reply, navigation);
    list_ = std::make_unique<PagedListPage>(rows_->wrap(NBCommentRequests::replies(headModel_->idText())),
                                            rows_->rowBuilder());
    w.column.pack_start(list_->widget(), true, true);

    inputView_ = std::make_unique<NBInputView>(NBInputView::Delegate{.inputViewDidClickSendButton = [this] { post(); }});
    w.column.pack_end(inputView_->widget(), false, false);
    w.column.show_all();
    setContent(w.column);
    list_->start();
}

NBPingTwoVC::~NBPingTwoVC() = default;

int NBPingTwoVC::headHeight() const
{
    // The height is kept in the shared record, so opening the same comment again reuses the first
    // measurement even if the width has changed.
    return int(std::ceil(headModel_->headH(mainScreenWidth())));
}

void NBPingTwoVC::post()
{
    NBCommentRequests::commit(inputView_->takeText(), headModel_->idText());
}

} // namespace tolvan
