/*
 * Stands between a list's loader and its rows. wrap() files a new record for each delivered row
 * and writes its serial into the row; modelOf() follows the serial back, and rowBuilder() draws
 * from the record found. Serials run on across pages, so a reloaded row gets a new record.
 */
#include "platformsdk/community/NBPingRows.h"

namespace tolvan {

namespace {

// Reply keys never start with an underscore and a space.
constexpr const char* kSerialKey = "_ record";

} // namespace

NBPingRows::NBPingRows(NBPingCell::Kind kind, std::function<NavController*()> navigation)
    : kind_(kind)
    , navigation_(std::move(navigation))
    , records_(std::make_shared<Records>())
{
}

PagedList::Loader NBPingRows::wrap(PagedList::Loader loader)
{
    // Weak, so a reply arriving after this object is gone still reaches the list, with its rows
    // unmarked.
    std::weak_ptr<Records> weak = records_;
    return [loader = std::move(loader), weak](int pagecode, PagedList::ReplyCallback answer) {
        loader(pagecode, [weak, answer](PagedList::Reply reply) {
            if (auto records = weak.lock()) {
                for (auto& row : reply.rows) {
                    int64_t serial = records->next++;
                    records->bySerial[serial] = NBPingModel::fromReply(row);
                    // Only a dictionary can carry the serial, so another value is replaced by an
                    // empty one.
                    if (!row.isDict()) {
                        row = PlistValue(PlistValue::Dict());
                    }
                    row[kSerialKey] = PlistValue(serial);
                }
            }
            answer(std::move(reply));
        });
    };
}

std::shared_ptr<NBPingModel> NBPingRows::modelOf(const PlistValue& row) const
{
    const PlistValue* serial = row.find(kSerialKey);
    if (!serial) {
        return nullptr;
    }
    auto found = records_->bySerial.find(serial->toInteger());
    return found == records_->bySerial.end() ? nullptr : found->second;
}

PagedListPage::RowBuilder NBPingRows::rowBuilder() const
{
    // Captures `this`: the object must outlive the builder it hands out.
    return [this](const PlistValue& row) -> Gtk::Widget* {
        auto model = modelOf(row);
        return model ? NBPingCell::create(kind_, model, navigation_) : nullptr;
    };
}

} // namespace tolvan
