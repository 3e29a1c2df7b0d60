#pragma once
// What one list screen is, as data: its service path and channel, the parameters of a page,
// the shape its reply comes in, what a refusal does, its empty placeholder and its row layout
// with the keys bound into it. A list screen is a descriptor and a few rows of bindings;
// ListPage does the rest.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/ui/NBRowBinder.h"
#include "platformsdk/ui/PagedList.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvan {

struct ListDescriptor {
    enum class Channel { Plain, Encoded };

    // The four ways the service answers a list.
    enum class ReplyShape {
        // {"a": 1, "b": message, "c": {"lists": [...], "now_page": n, "total_page": t}}
        Envelope,
        // {"a": 1, "b": message, "c": {"data": [...]}}: one page.
        EnvelopeData,
        // {"a": 1, "b": message, "c": [...], "nowpage": n, "allnum": t}
        EnvelopeTopPaging,
        // {"lists": [...], "now_page": n, "total_page": t}, no status.
        TopLevel,
    };

    std::string path;
    Channel channel = Channel::Plain;
    // The request of a page; "pagecode" is added after these.
    std::function<NBParameters()> parameters;
    ReplyShape shape = ReplyShape::Envelope;
    // A refusal shows the service's message ("b") as a toast.
    bool toastRefusal = true;

    // Shown when the first page has no rows; none when empty.
    std::string emptyText;
    // A layout of the resource bundle with one top-level object "row", and its bindings.
    std::string rowLayout = "TextRow";
    std::vector<NBRowBinder::Binding> bindings;
    // A tap on a row.
    std::function<void(const PlistValue& row)> onTap;

    // The page a reply holds; `message` gets the service's message of a refusal.
    static PagedList::Reply parseReply(ReplyShape shape, const PlistValue& reply, std::string* message = nullptr);
    // Sends the descriptor's request for a page and answers with its parsed reply.
    PagedList::Loader loader() const;
};

} // namespace tolvan
