#include "runtime/bootstrap/InputBox.h"

#include "base/RuntimeLog.h"
#include "runtime/bootstrap/InputBoxImp.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/ScriptCall.h"

#include <memory>

namespace tolvan {
namespace {

std::unique_ptr<InputBoxImp>& slot()
{
    static std::unique_ptr<InputBoxImp> instance;
    return instance;
}

// Edits come from the toolkit: the hook runs inside the player's context scope.
void callHook(const char* name, const std::string* text)
{
    NativeContext* context = NativeContext::current();
    if (!context || !context->runtimeObject())
        return;
    auto call = [&] {
        if (text) {
            const ScriptValue argument = ScriptValue::makeStringCopy(*text);
            callJsMethod(context->runtimeObject(), ResultType::Ignore, name, 1, &argument);
        } else {
            callJsMethod(context->runtimeObject(), ResultType::Ignore, name, 0, nullptr);
        }
    };
    if (!Player::hasInstance()) {
        call();
        return;
    }
    const GLContextScope::Entry inside(Player::getInstance().contextScope());
    call();
}

} // namespace

void InputBox::initWithRootView(void* rootView)
{
    if (slot())
        runtimeLog(LogLevel::Warning, "repeated creation of InputBoxImp");
    slot() = std::make_unique<InputBoxImp>(
        rootView, [](const std::string& text) { updateText(text); },
        [] { callHook("exitEditboxEdittingFromNative", nullptr); });
}

InputBoxImp* InputBox::imp() { return slot().get(); }

void InputBox::enterEditing(const std::string& config, bool multiLine)
{
    if (slot())
        slot()->enterEditing(config, multiLine);
}

void InputBox::exitEditing()
{
    if (slot())
        slot()->exitEditing();
}

void InputBox::updateConfig(const std::string& config, bool multiLine)
{
    if (slot())
        slot()->updateConfig(config, multiLine);
}

void InputBox::updateText(const std::string& text) { callHook("updateTextFromNative", &text); }

void InputBox::updateBound(const std::string& config)
{
    if (slot())
        slot()->updateBound(config);
}

double InputBox::getInputBoxBottomY() { return slot() ? slot()->getInputBoxBottomY() : 0; }

void InputBox::destroy()
{
    if (!slot())
        return;
    slot()->exitEditing();
    slot().reset();
}

} // namespace tolvan
