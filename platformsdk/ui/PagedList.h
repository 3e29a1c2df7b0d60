#pragma once
// The paging behaviour of every list page: a header reload asks for page 1 and replaces the
// rows; the footer asks for the next page and appends; the footer ends with
// "已全部加载完毕" once the last page is in. Independent of any widget, so the list pages'
// widgets only draw what it says. While more pages exist the footer says so. A page that fails
// (refused or never answered) is told as a failure, never as a list that is empty or has more:
// it is asked for again only when the player asks (retry(), or a reload or pull of their own),
// never by the list itself. Main thread only.

#include "platform/PlistValue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvan {

class PagedList {
public:
    static constexpr const char* kNoMoreDataTitle = "已全部加载完毕";
    // The footer's text while more pages exist, and while the next one loads.
    static constexpr const char* kMoreTitle = "上拉加载更多";
    static constexpr const char* kLoadingTitle = "正在加载更多…";
    // The footer's text once the next page failed.
    static constexpr const char* kFailedTitle = "加载失败";

    // One page as the service answered it. A refused or failed page has ok false.
    struct Reply {
        bool ok = false;
        std::vector<PlistValue> rows;
        int nowPage = 0;
        int totalPage = 0;
    };
    using ReplyCallback = std::function<void(Reply)>;
    // Sends the request for "pagecode" and answers exactly once, on the main thread.
    using Loader = std::function<void(int pagecode, ReplyCallback reply)>;

    // Failed: the next page failed; it is asked for again only by the player.
    enum class FooterState { Detached, Idle, Loading, Failed, NoMoreData };

    explicit PagedList(Loader loader);
    ~PagedList();
    PagedList(const PagedList&) = delete;
    PagedList& operator=(const PagedList&) = delete;

    // Header pull: page 1 again. A load still under way is superseded: its reply is dropped.
    void triggerHeaderRefresh();
    // Footer: the next page, when the footer is idle or its page failed (not loading, not at
    // the end).
    void triggerFooterRefresh();
    // The player's retry: asks again for the page whose load failed last (the first page
    // again, or the next one). False, asking nothing, when no load failed.
    bool retry();

    const std::vector<PlistValue>& rows() const { return rows_; }
    // Changes rows in place (a row marked after a claim, the rows emptied); `edit` answers
    // whether it changed any, and the widget redraws when it did. Paging is left as it is.
    void editRows(const std::function<bool(std::vector<PlistValue>& rows)>& edit);
    int page() const { return page_; }
    int totalPage() const { return totalPage_; }
    bool isHeaderRefreshing() const { return headerRefreshing_; }
    FooterState footerState() const { return footer_; }
    // Whether a first page was accepted: from then on a list without rows is empty (shows its
    // empty view). A list whose first page failed is not empty: nobody knows what it holds.
    bool hasLoaded() const { return loaded_; }
    // Whether the last first-page load failed (refused or never answered); the rows are what
    // they were. Cleared by the next load of the first page.
    bool headerFailed() const { return headerFailed_; }
    // The footer's text: what its state says, empty while it is detached.
    std::string footerTitle() const;

    // Called after every change of rows or state (the widget redraws); `rowsChanged` tells
    // whether the rows were replaced or appended.
    void setOnChange(std::function<void(bool rowsChanged)> onChange) { onChange_ = std::move(onChange); }

private:
    void request(int pagecode, bool isHeader);
    void finish(bool isHeader, int pagecode, Reply reply);
    void settleFooter();

    Loader loader_;
    std::function<void(bool)> onChange_;
    std::vector<PlistValue> rows_;
    int page_ = 0;
    int totalPage_ = 0;
    bool headerRefreshing_ = false;
    bool loaded_ = false;
    bool headerFailed_ = false;
    FooterState footer_ = FooterState::Detached;
    // Raised by every header reload; a reply from an older round is stale.
    unsigned round_ = 0;
    // Replies that arrive after the list is gone are dropped.
    std::shared_ptr<PagedList*> self_;
};

} // namespace tolvan
