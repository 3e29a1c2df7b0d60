/*
 * Keeps one native text box per kind and passes the script's edit requests to the right one.
 * enterEditing() records which kind is in use, and exitEditing() and getInputBoxBottomY() look the
 * box up again by that record. Texts go to the script straight from the boxes through the report
 * callback, while the end of editing is told from here.
 */
#include "runtime/bootstrap/InputBoxImp.h"

#include "base/RuntimeLog.h"
#include "runtime/bootstrap/TextInputBox.h"

namespace tolvan {

InputBoxImp::InputBoxImp(void* rootView, std::function<void(const std::string&)> report, std::function<void()> ended)
    : ended_(std::move(ended))
{
    if (!rootView)
        return;
    // The return key of the one-line box ends editing as a tap on the game would.
    singleLine_ = std::make_unique<TextInputBox>(false, rootView, report, [this] { exitEditing(); });
    multiLineBox_ = std::make_unique<TextInputBox>(true, rootView, report, nullptr);
}

InputBoxImp::~InputBoxImp() = default;

TextInputBox* InputBoxImp::box(bool multiLine) const { return multiLine ? multiLineBox_.get() : singleLine_.get(); }

void InputBoxImp::enterEditing(const std::string& config, bool multiLine)
{
    if (!singleLine_) {
        if (!toldHeadless_)
            runtimeLog(LogLevel::Warning, "text input: no window in this run, so input elements get no native text box");
        toldHeadless_ = true;
        return;
    }
    editing_ = true;
    multiLine_ = multiLine;
    // The other kind is closed on the box itself, not through this class's exitEditing(), so
    // editing_ stays set while the kinds change over.
    box(!multiLine)->exitEditing();
    box(multiLine)->enterEditing(InputBoxConfig::parse(config));
}

void InputBoxImp::exitEditing()
{
    if (!editing_)
        return;
    // Cleared before the calls below, so that an exitEditing() coming back in from one of them
    // returns at the check above and does not end the same editing twice.
    editing_ = false;
    TextInputBox* inUse = box(multiLine_);
    // The script has the final text before it hears that editing ended.
    inUse->finishEditing();
    if (ended_)
        ended_();
    inUse->exitEditing();
}

void InputBoxImp::updateConfig(const std::string& config, bool multiLine)
{
    if (TextInputBox* target = box(multiLine))
        target->updateConfig(InputBoxConfig::parse(config));
}

void InputBoxImp::updateBound(const std::string& config)
{
    if (editing_ && multiLine_ && multiLineBox_)
        multiLineBox_->updateBound(InputBoxConfig::parse(config));
}

double InputBoxImp::getInputBoxBottomY() const
{
    const TextInputBox* inUse = box(multiLine_);
    return inUse ? inUse->bottomY() : 0;
}

} // namespace tolvan
