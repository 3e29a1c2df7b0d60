#include "platformsdk/ui/PagedList.h"

namespace tolvan {

PagedList::PagedList(Loader loader)
    : loader_(std::move(loader))
    , self_(std::make_shared<PagedList*>(this))
{
}

PagedList::~PagedList() = default;

void PagedList::triggerHeaderRefresh()
{
    ++round_;
    headerRefreshing_ = true;
    headerFailed_ = false;
    if (footer_ == FooterState::Loading) {
        footer_ = FooterState::Idle;
    }
    if (onChange_) {
        onChange_(false);
    }
    request(1, true);
}

void PagedList::triggerFooterRefresh()
{
    if ((footer_ != FooterState::Idle && footer_ != FooterState::Failed) || headerRefreshing_) {
        return;
    }
    footer_ = FooterState::Loading;
    if (onChange_) {
        onChange_(false);
    }
    request(page_ + 1, false);
}

bool PagedList::retry()
{
    if (headerFailed_ && !headerRefreshing_) {
        triggerHeaderRefresh();
        return true;
    }
    if (footer_ == FooterState::Failed && !headerRefreshing_) {
        triggerFooterRefresh();
        return true;
    }
    return false;
}

void PagedList::request(int pagecode, bool isHeader)
{
    std::weak_ptr<PagedList*> weak = self_;
    unsigned round = round_;
    loader_(pagecode, [weak, round, isHeader, pagecode](Reply reply) {
        auto self = weak.lock();
        if (!self || (*self)->round_ != round) {
            return;
        }
        (*self)->finish(isHeader, pagecode, std::move(reply));
    });
}

void PagedList::finish(bool isHeader, int pagecode, Reply reply)
{
    bool rowsChanged = false;
    if (isHeader) {
        headerRefreshing_ = false;
        headerFailed_ = !reply.ok;
        if (reply.ok) {
            loaded_ = true;
            rows_ = std::move(reply.rows);
            page_ = reply.nowPage;
            totalPage_ = reply.totalPage;
            footer_ = FooterState::Idle;
            rowsChanged = true;
            settleFooter();
        }
        // A failed reload leaves the footer as it was: a next page that failed before is still
        // the player's to ask for.
    } else {
        bool emptyPage = reply.ok && reply.rows.empty();
        if (reply.ok) {
            rows_.insert(rows_.end(), std::make_move_iterator(reply.rows.begin()),
                         std::make_move_iterator(reply.rows.end()));
            page_ = reply.nowPage;
            rowsChanged = true;
        }
        // A failed page keeps the page number it had, so that the player's retry asks for it
        // again; until then the footer says it failed.
        footer_ = FooterState::Idle;
        settleFooter();
        if (!reply.ok && footer_ == FooterState::Idle) {
            footer_ = FooterState::Failed;
        }
        // An accepted page without rows is the end, whatever the count said: a count that is
        // really a number of items would otherwise have the footer ask on for empty pages.
        if (emptyPage) {
            footer_ = FooterState::NoMoreData;
        }
    }
    if (onChange_) {
        onChange_(rowsChanged);
    }
}

void PagedList::editRows(const std::function<bool(std::vector<PlistValue>&)>& edit)
{
    if (edit(rows_) && onChange_) {
        onChange_(true);
    }
}

void PagedList::settleFooter()
{
    footer_ = totalPage_ > page_ ? FooterState::Idle : FooterState::NoMoreData;
}

std::string PagedList::footerTitle() const
{
    switch (footer_) {
    case FooterState::Idle:
        return kMoreTitle;
    case FooterState::Loading:
        return kLoadingTitle;
    case FooterState::Failed:
        return kFailedTitle;
    case FooterState::NoMoreData:
        return kNoMoreDataTitle;
    case FooterState::Detached:
        break;
    }
    return {};
}

} // namespace tolvan
