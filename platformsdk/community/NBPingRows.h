#pragma once
// The comment records behind a paged list of comments or replies. The paged list keeps its
// rows as reply values; a like changes a record in place, and the replies page shares the
// record of the row it was opened from, so each row carries the serial of its one record and
// the rows are drawn from the records. Records of replaced pages stay until the list goes;
// lists are paged and small.

#include "platformsdk/community/NBPingCell.h"
#include "platformsdk/community/NBPingModel.h"
#include "platformsdk/ui/PagedList.h"
#include "platformsdk/ui/PagedListPage.h"

#include <functional>
#include <map>
#include <memory>

namespace tolvan {

class NavController;

class NBPingRows {
public:
    NBPingRows(NBPingCell::Kind kind, std::function<NavController*()> navigation);

    // `loader` with a record made for every row it delivers.
    PagedList::Loader wrap(PagedList::Loader loader);
    // Draws a row from its record.
    PagedListPage::RowBuilder rowBuilder() const;
    // The record of a row; null for a row this did not deliver.
    std::shared_ptr<NBPingModel> modelOf(const PlistValue& row) const;

private:
    struct Records {
        std::map<int64_t, std::shared_ptr<NBPingModel>> bySerial;
        int64_t next = 1;
    };

    NBPingCell::Kind kind_;
    std::function<NavController*()> navigation_;
    std::shared_ptr<Records> records_;
};

} // namespace tolvan
