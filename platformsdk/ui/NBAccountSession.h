#pragma once
// Who is logged in, for what belongs to an account (its orders, the floating button): the
// settings' user from the last login of this run, and nobody once that account logged out.
// The user name is kept in the settings after a logout for the next automatic login; it names
// nobody logged in. A watcher hears every login and logout (an empty user), before the login
// window of the next account shows. Main thread only.

#include <functional>
#include <string>

namespace tolvan {

class NBAccountSession {
public:
    // The account logged in; empty for none.
    static std::string user();
    static bool isLoggedIn() { return !user().empty(); }

    static void loggedIn();
    static void loggedOut();

    // What hears the account change, with the account now logged in (empty after a logout).
    static void setWatcher(std::function<void(const std::string& user)> watcher);
};

} // namespace tolvan
