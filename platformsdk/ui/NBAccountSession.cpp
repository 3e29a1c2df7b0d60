/*
 * Answers who is logged in from one process-wide flag laid over the stored user name, and passes
 * each change to one watcher. The flag changes before the watcher runs, so a watcher that asks
 * user() sees the new state.
 */
#include "platformsdk/ui/NBAccountSession.h"

#include "platformsdk/core/ShareVale.h"

namespace tolvan {
namespace {

struct Session {
    bool loggedOut = false;
    std::function<void(const std::string&)> watcher;
};

Session& session()
{
    static Session state;
    return state;
}

void tell(const std::string& user)
{
    // Calls a copy, so a watcher that replaces itself does not destroy the function being run.
    if (auto watcher = session().watcher)
        watcher(user);
}

} // namespace

std::string NBAccountSession::user()
{
    if (session().loggedOut)
        return std::string();
    return ShareVale::sharedInstance().userName().value_or("");
}

void NBAccountSession::loggedIn()
{
    session().loggedOut = false;
    tell(user());
}

void NBAccountSession::loggedOut()
{
    session().loggedOut = true;
    tell(std::string());
}

void NBAccountSession::setWatcher(std::function<void(const std::string&)> watcher)
{
    session().watcher = std::move(watcher);
}

} // namespace tolvan
