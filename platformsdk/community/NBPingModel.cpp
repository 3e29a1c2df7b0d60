/*
 * Turns the comment elements of a service reply into shared records, and derives from a record
 * what the requests and pages need. listFromReply() runs fromReply() on each element, so the
 * records keep the order and number of the list, with an empty record in place of a malformed
 * element.
 */
#include "platformsdk/community/NBPingModel.h"

#include "platformsdk/core/NBValue.h"
#include "platformsdk/ui/NBTextMetrics.h"

namespace tolvan {

std::shared_ptr<NBPingModel> NBPingModel::fromReply(const PlistValue& element)
{
    auto model = std::make_shared<NBPingModel>();
    if (!element.isDict()) {
        return model;
    }
    auto text = [&](const char* key) { return NBValue::textValue(NBValue::get(element, key)); };
    auto number = [&](const char* key) { return NBValue::integerValue(NBValue::get(element, key)); };
    model->full_name = text("full_name");
    model->content = text("content");
    model->createtime = text("createtime");
    model->plpic = text("plpic");
    model->avatar = text("avatar");
    model->number_reply = number("number_reply");
    model->good = number("good");
    model->isgood = number("isgood");
    model->level = number("level");
    model->goldcoin = number("goldcoin");
    // A missing id is kept apart from an id of 0: idText() gives an empty string for the first and
    // "0" for the second.
    if (PlistValue id = NBValue::get(element, "id"); !id.isNull()) {
        model->Id = NBValue::integerValue(id);
    }
    model->vippic = text("vippic");
    // Anything but a dictionary is dropped, which leaves hasPayBadge() false.
    if (PlistValue pay = NBValue::get(element, "paypic"); pay.isDict()) {
        model->paypic = std::move(pay);
    }
    return model;
}

std::vector<std::shared_ptr<NBPingModel>> NBPingModel::listFromReply(const PlistValue& lists)
{
    std::vector<std::shared_ptr<NBPingModel>> models;
    if (const auto* array = lists.array()) {
        for (const auto& element : *array) {
            models.push_back(fromReply(element));
        }
    }
    return models;
}

std::string NBPingModel::idText() const
{
    return Id ? std::to_string(*Id) : std::string();
}

bool NBPingModel::hasPayBadge() const
{
    return paypic.dict() && !paypic.dict()->empty();
}

std::string NBPingModel::payPicUrl() const
{
    return NBValue::textValue(NBValue::get(paypic, "pic"));
}

double NBPingModel::headH(double screenWidth)
{
    // At a width of 375 the text is measured at 343; a text 32 high gives 179.5. Setting the
    // height to 0 makes the next read measure again.
    if (headH_ == 0) {
        headH_ = NBTextMetrics::heightWithText(content, screenWidth - 32, kHeadTextFontSize) + kHeadExtraHeight;
    }
    return headH_;
}

} // namespace tolvan
