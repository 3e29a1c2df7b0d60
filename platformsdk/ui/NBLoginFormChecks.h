#pragma once
// The input checks of the login card's forms, of the reset and real-name forms and of the
// user centre's phone forms, in the
// order each form makes them: the first failed check's message is what the player sees, and
// nothing is sent. Lengths count UTF-16 units; the service judges everything else.

#include <optional>
#include <string>

namespace tolvan {

class NBLoginFormChecks {
public:
    enum class Form { Phone, Password, Register, Reset, RealName, BindPhone, UnbindPhone };

    // Phone: phone, code. Password and Register: name, password. Reset: phone, password,
    // code. RealName: name, ID number. BindPhone: phone, code. UnbindPhone: code. `agreed`:
    // the agreement box is ticked.
    struct Input {
        std::string first;
        std::string second;
        std::string third;
        bool agreed = false;
    };

    // The message of the first failed check; none when the input may be sent.
    static std::optional<std::string> firstFailure(Form form, const Input& input);
    // The SMS-code button's own check: a phone of exactly 11 units.
    static std::optional<std::string> phoneForCode(const std::string& phone);
};

} // namespace tolvan
