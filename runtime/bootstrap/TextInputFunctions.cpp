#include "runtime/bootstrap/TextInputFunctions.h"

#include "runtime/bootstrap/InputBox.h"
#include "runtime/core/ObjectRef.h"

namespace tolvan {
namespace {

// The browser layer's box kinds: 1 for input elements, 2 for text areas.
constexpr int32_t kMultiLineKind = 2;

void inputShowKeyboard(int32_t type, std::string config) { InputBox::enterEditing(config, type == kMultiLineKind); }
void inputHideKeyboard(int32_t) { InputBox::exitEditing(); }
void inputUpdateConfig(int32_t type, std::string config) { InputBox::updateConfig(config, type == kMultiLineKind); }
void inputUpdateBound(std::string config) { InputBox::updateBound(config); }

ObjectRef<>& gameKeyboardCallback()
{
    static ObjectRef<> callback;
    return callback;
}

void setCallbackObject(NativeObject* object) { gameKeyboardCallback().assign(object); }
void showKeyboard(std::string) {}
void updateKeyboard(std::string) {}
void hideKeyboard() {}

const NativeFunctionEntry textInputFunctions[] = {
    ScriptFunctions::function<"inputShowKeyboard", &inputShowKeyboard>(),
    ScriptFunctions::function<"inputHideKeyboard", &inputHideKeyboard>(),
    ScriptFunctions::function<"inputUpdateConfig", &inputUpdateConfig>(),
    ScriptFunctions::function<"inputUpdateBound", &inputUpdateBound>(),
};

const NativeFunctionEntry gameTextInputFunctions[] = {
    ScriptFunctions::function<"setCallbackObject", &setCallbackObject>(),
    ScriptFunctions::function<"showKeyboard", &showKeyboard>(),
    ScriptFunctions::function<"updateKeyboard", &updateKeyboard>(),
    ScriptFunctions::function<"hideKeyboard", &hideKeyboard>(),
};

} // namespace

const ScriptFunctionSet& textInputFunctionSet()
{
    static const ScriptFunctionSet functions = {"TextInputOp", textInputFunctions};
    return functions;
}

const ScriptFunctionSet& gameTextInputFunctionSet()
{
    static const ScriptFunctionSet functions = {"GameTextInputOp", gameTextInputFunctions};
    return functions;
}

std::span<const ScriptRegistration> textInputScriptRegistrations()
{
    static const ScriptRegistration rows[] = {
        {ScriptTarget::Native, ScriptMode::Always, nullptr, &textInputFunctionSet()},
        {ScriptTarget::Native, ScriptMode::Always, nullptr, &gameTextInputFunctionSet()},
    };
    return rows;
}

void clearGameTextInputCallback() { gameKeyboardCallback().clear(); }

} // namespace tolvan
