#pragma once
// The input boxes over one root view: a one-line box and a multi-line box, of which at most
// one is being edited. Without a root view (headless runs) there are no boxes: requests are
// answered by one log line and otherwise ignored. Main thread only.

#include "runtime/bootstrap/InputBoxConfig.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class TextInputBox;

class InputBoxImp {
public:
    // `report` hands an edited text to the script; `ended` tells it editing ended.
    InputBoxImp(void* rootView, std::function<void(const std::string&)> report, std::function<void()> ended);
    ~InputBoxImp();
    InputBoxImp(const InputBoxImp&) = delete;
    InputBoxImp& operator=(const InputBoxImp&) = delete;

    void enterEditing(const std::string& config, bool multiLine);
    void exitEditing();
    void updateConfig(const std::string& config, bool multiLine);
    void updateBound(const std::string& config);
    double getInputBoxBottomY() const;

    bool editing() const { return editing_; }
    bool multiLine() const { return multiLine_; }
    // The box of that kind; null headless.
    TextInputBox* box(bool multiLine) const;

private:
    std::unique_ptr<TextInputBox> singleLine_;
    std::unique_ptr<TextInputBox> multiLineBox_;
    std::function<void()> ended_;
    bool editing_ = false;
    bool multiLine_ = false;
    bool toldHeadless_ = false;
};

} // namespace tolvan
