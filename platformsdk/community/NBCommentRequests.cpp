/*
 * Builds the parameters of the comment requests from the session and hands them to the plain
 * channel. The two lists go through a ListDescriptor, which turns a path and a parameter function
 * into a loader; the like and the post call the shared channel directly. Only the like reports
 * back to its caller, while a post ends in a toast.
 */
#include "platformsdk/community/NBCommentRequests.h"

#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/NBToast.h"

namespace tolvan {

namespace {

// A list page in the envelope shape; a refusal shows its message.
PagedList::Loader listLoader(const char* path, std::function<NBParameters()> parameters)
{
    ListDescriptor descriptor;
    descriptor.path = path;
    descriptor.parameters = std::move(parameters);
    descriptor.shape = ListDescriptor::ReplyShape::Envelope;
    descriptor.toastRefusal = true;
    return descriptor.loader();
}

// The values both lists send. They are read from ShareVale on each call, so a loader that outlives
// a change of user does not keep the old name.
NBParameters listParameters()
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("appid", share.appID());
    parameters.set("gid", share.gameID());
    parameters.set("username", share.userName());
    parameters.set("cpsId", share.chanelid());
    return parameters;
}

} // namespace

PagedList::Loader NBCommentRequests::comments(std::function<int()> px)
{
    return listLoader(kListPath, [px = std::move(px)] {
        NBParameters parameters = listParameters();
        // `px` is asked each time the parameters are built, so a page can switch the order without
        // making a new loader. An empty function gives 1, by popularity.
        parameters.set("px", PlistValue(int64_t(px ? px() : 1)));
        return parameters;
    });
}

PagedList::Loader NBCommentRequests::replies(std::string commentId)
{
    return listLoader(kRepliesPath, [commentId = std::move(commentId)] {
        NBParameters parameters = listParameters();
        parameters.set("comments_id", commentId);
        return parameters;
    });
}

// Both callbacks hold their own copy of `answer` and call it unchecked, so it must not be empty:
// calling an empty std::function throws.
void NBCommentRequests::good(const std::string& commentId, std::function<void(bool taken)> answer)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("username", share.userName());
    parameters.set("appid", share.appID());
    parameters.set("comments_id", commentId);
    PlainRequestChannel::sharedTool().PostWithURLString(
        kGoodPath, parameters,
        [answer](const PlistValue& reply) { answer(NBValue::integerValue(NBValue::get(reply, "a")) == 1); },
        [answer](const NBRequestError&) { answer(false); });
}

void NBCommentRequests::commit(const std::string& content, const std::optional<std::string>& pid)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("gid", share.gameID());
    parameters.set("username", share.userName());
    parameters.set("appid", share.appID());
    parameters.set("content", content);
    // Without a parent the key is left out altogether, not sent as an empty value.
    if (pid) {
        parameters.set("pid", *pid);
    }
    parameters.set("cpsId", share.chanelid());
    // Neither callback captures anything, so they do not depend on the page that posted. The toast
    // shows "b" of whatever reply comes, without looking at "a".
    PlainRequestChannel::sharedTool().PostWithURLString(
        kCommitPath, parameters,
        [](const PlistValue& reply) { NBToast::showMessage(NBValue::textValue(NBValue::get(reply, "b"))); },
        [](const NBRequestError&) { NBToast::showMessage(kServerError); });
}

} // namespace tolvan
