#pragma once
// The identifier for this app's vendor on this machine. Linux offers none that would not
// also identify the machine to every other program (machine-id, hardware addresses), so the
// app makes a random UUID once and keeps it in its own data: it changes only when the app's
// data is wiped, as the vendor identifier does when every app of the vendor is removed.

#include <string>

namespace tolvan {

class VendorIdentifier {
public:
    // Canonical upper-case UUID text; made and stored on first use.
    static std::string uuidString();
};

} // namespace tolvan
