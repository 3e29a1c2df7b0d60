/*
 * Decides whether a form's input may be sent and, if not, which message the player sees.
 * firstFailure picks a list of predicate and message pairs by form; first walks the list and stops
 * at the first that fails, so the order in a list is the order of the messages. No state is kept
 * between calls.
 */
#include "platformsdk/ui/NBLoginFormChecks.h"

#include "platformsdk/ui/NBText.h"

#include <functional>
#include <initializer_list>

namespace tolvan {
namespace {

struct Check {
    std::function<bool(const NBLoginFormChecks::Input&)> passes;
    const char* message;
};

// A common Chinese character counts one unit and an emoji beyond the basic plane two, so these are
// not byte counts.
size_t len(const std::string& text) { return NBText::utf16Length(text); }

// Shared by three forms: Phone and Register ask it first, Password last.
const Check kAgreed{[](const auto& in) { return in.agreed; }, "请确认用户协议"};

std::optional<std::string> first(std::initializer_list<Check> checks, const NBLoginFormChecks::Input& input)
{
    for (const Check& check : checks) {
        if (!check.passes(input))
            return std::string(check.message);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> NBLoginFormChecks::firstFailure(Form form, const Input& input)
{
    using I = Input;
    switch (form) {
    case Form::Phone:
        // With the box ticked, a ten-digit phone and an empty code give 请检查手机号; the code is not
        // looked at until the phone passes.
        return first({kAgreed,
                      {[](const I& in) { return len(in.first) == 11; }, "请检查手机号"},
                      {[](const I& in) { return !in.second.empty(); }, "输入验证码"}},
                     input);
    case Form::Password:
        return first({{[](const I& in) { return len(in.first) >= 6; }, "用户名不少于6位"},
                      {[](const I& in) { return !in.second.empty(); }, "请输入密码"},
                      kAgreed},
                     input);
    case Form::Register:
        return first({kAgreed,
                      {[](const I& in) { return len(in.first) >= 6; }, "用户名不少于6位"},
                      {[](const I& in) { return len(in.second) >= 6; }, "密码不能少于6位"}},
                     input);
    case Form::Reset:
        return first({{[](const I& in) { return len(in.first) == 11; }, "请输入正确的手机号"},
                      {[](const I& in) { return len(in.second) >= 6; }, "密码不少于6位"},
                      {[](const I& in) { return !in.third.empty(); }, "请输入验证码"}},
                     input);
    case Form::RealName:
        return first({{[](const I& in) { return !in.first.empty(); }, "请输入姓名"},
                      {[](const I& in) { return !in.second.empty(); }, "请输入身份证号"}},
                     input);
    case Form::BindPhone:
        return first({{[](const I& in) { return len(in.first) == 11; }, "请输入正确的手机号"},
                      {[](const I& in) { return !in.second.empty(); }, "请输入验证码"}},
                     input);
    case Form::UnbindPhone:
        return first({{[](const I& in) { return !in.first.empty(); }, "请输入验证码"}}, input);
    }
    // Each listed form returns above, so this is reached only by a value outside the enumeration.
    return std::nullopt;
}

std::optional<std::string> NBLoginFormChecks::phoneForCode(const std::string& phone)
{
    if (len(phone) != 11)
        return std::string("请检查手机号");
    return std::nullopt;
}

} // namespace tolvan
