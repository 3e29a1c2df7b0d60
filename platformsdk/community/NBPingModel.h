#pragma once
// One player comment or reply of the community pages, read from an element of a comment
// list's "c" "lists". Every field comes from the reply key of its own name, except `Id`,
// which comes from "id". The pages share one record between a comment row and the replies
// page's header and change `good` and `isgood` in place after a like.

#include "platform/PlistValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvan {

class NBPingModel {
public:
    static constexpr double kHeadTextFontSize = 13;
    static constexpr double kHeadExtraHeight = 147.5;

    std::string full_name;
    std::string content;
    std::string createtime;
    std::string plpic;
    std::string avatar;
    int64_t number_reply = 0;
    int64_t good = 0;
    int64_t isgood = 0;
    int64_t level = 0;
    int64_t goldcoin = 0;
    // Absent when the element carries no "id".
    std::optional<int64_t> Id;
    std::string vippic;
    PlistValue paypic;

    // A record from one list element; a non-dictionary gives an empty record.
    static std::shared_ptr<NBPingModel> fromReply(const PlistValue& element);
    // One record per element of a list; anything but a list gives none.
    static std::vector<std::shared_ptr<NBPingModel>> listFromReply(const PlistValue& lists);

    // "id" as the requests send it; empty when absent.
    std::string idText() const;
    bool hasPayBadge() const;
    std::string payPicUrl() const;

    // The height of this record as the replies page's header: its text measured at
    // `screenWidth` - 32 in 13-pt type, plus 147.5. Computed on the first read and kept (0
    // means not computed yet), also after `content` changes.
    double headH(double screenWidth);
    void setHeadH(double value) { headH_ = value; }

private:
    double headH_ = 0;
};

} // namespace tolvan
