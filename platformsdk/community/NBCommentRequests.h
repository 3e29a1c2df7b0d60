#pragma once
// The comment requests of the community pages on the plain channel: one page of comments or
// of replies, a like, and posting a comment or a reply. Common values come from the session
// (ShareVale). Answers arrive on the main thread.

#include "platformsdk/ui/PagedList.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvan {

class NBCommentRequests {
public:
    static constexpr const char* kListPath = "Sdkcomments/get";
    static constexpr const char* kRepliesPath = "Sdkcomments/listscomments";
    static constexpr const char* kCommitPath = "Sdkcomments/commit";
    static constexpr const char* kGoodPath = "Sdkcomments/good";
    static constexpr const char* kServerError = "服务器错误";

    // The loader of a comment list in the order `px` gives (0 by time, 1 by popularity).
    static PagedList::Loader comments(std::function<int()> px);
    // The loader of the replies to comment `commentId`.
    static PagedList::Loader replies(std::string commentId);
    // Answers whether the like was taken ("a" = 1); a refusal or a failure is false.
    static void good(const std::string& commentId, std::function<void(bool taken)> answer);
    // Posts `content` (a reply to `pid` when given) and shows the service's message, or
    // "服务器错误" when the request fails.
    static void commit(const std::string& content, const std::optional<std::string>& pid);
};

} // namespace tolvan
