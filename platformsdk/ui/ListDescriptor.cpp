/*
 * Turns a list's description into page loads. loader() makes a function that sends the request for
 * one page over the chosen channel, and parseReply() reduces whichever shape comes back to rows, a
 * page number and a page total. Both the success and the failure handler end in the list's
 * callback, so a refused or failed request is answered too.
 */
#include "platformsdk/ui/ListDescriptor.h"

#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/ui/NBToast.h"

namespace tolvan {

namespace {

// Anything but an array gives no rows, so a mistyped list reads as an empty page and not as a
// refusal.
std::vector<PlistValue> rowsOf(const PlistValue& list)
{
    return list.array() ? *list.array() : std::vector<PlistValue>();
}

int number(const PlistValue& dic, const char* key)
{
    return int(NBValue::integerValue(NBValue::get(dic, key)));
}

} // namespace

PagedList::Reply ListDescriptor::parseReply(ReplyShape shape, const PlistValue& reply, std::string* message)
{
    PagedList::Reply page;
    if (!reply.isDict()) {
        return page;
    }
    if (shape != ReplyShape::TopLevel) {
        // Enveloped replies go on only with a status of 1: {"a": 0, "b": "Closed"} puts "Closed"
        // in the message and returns before ok is set.
        if (NBValue::integerValue(NBValue::get(reply, "a")) != 1) {
            if (message) {
                *message = NBValue::textValue(NBValue::get(reply, "b"));
            }
            return page;
        }
    }
    PlistValue c = NBValue::get(reply, "c");
    switch (shape) {
    case ReplyShape::Envelope:
        page.rows = rowsOf(NBValue::get(c, "lists"));
        page.nowPage = number(c, "now_page");
        page.totalPage = number(c, "total_page");
        break;
    case ReplyShape::EnvelopeData:
        page.rows = rowsOf(NBValue::get(c, "data"));
        // This shape carries no paging fields, so it counts as page 1 of 1.
        page.nowPage = 1;
        page.totalPage = 1;
        break;
    case ReplyShape::EnvelopeTopPaging:
        page.rows = rowsOf(c);
        // Here the paging numbers sit beside "c", not inside it.
        page.nowPage = number(reply, "nowpage");
        page.totalPage = number(reply, "allnum");
        break;
    case ReplyShape::TopLevel:
        // With no status to read, an array under "lists" is what marks success. An empty array
        // still makes a good page without rows.
        if (!NBValue::get(reply, "lists").isArray()) {
            return page;
        }
        page.rows = rowsOf(NBValue::get(reply, "lists"));
        page.nowPage = number(reply, "now_page");
        page.totalPage = number(reply, "total_page");
        break;
    }
    page.ok = true;
    return page;
}

PagedList::Loader ListDescriptor::loader() const
{
    // The loader works on its own copy, so it can outlive the descriptor it came from.
    ListDescriptor self = *this;
    return [self](int pagecode, PagedList::ReplyCallback answer) {
        NBParameters parameters = self.parameters ? self.parameters() : NBParameters();
        parameters.set("pagecode", PlistValue(int64_t(pagecode)));
        auto success = [shape = self.shape, toast = self.toastRefusal, answer](const PlistValue& reply) {
            std::string message;
            PagedList::Reply page = parseReply(shape, reply, &message);
            if (!page.ok && toast && !message.empty()) {
                NBToast::showMessage(message);
            }
            answer(std::move(page));
        };
        auto failure = [answer](const NBRequestError&) { answer(PagedList::Reply()); };
        if (self.channel == Channel::Encoded) {
            EncodedRequestChannel::sharedInstance().PostCouponURL(self.path, parameters, success, failure);
        } else {
            PlainRequestChannel::sharedTool().PostWithURLString(self.path, parameters, success, failure);
        }
    };
}

} // namespace tolvan
