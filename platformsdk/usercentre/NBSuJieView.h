#pragma once
// The phone unbinding form of the account home: an SMS code sent to the bound phone (type
// "7", asked by account name) releases the number; on success the owner hears of it and the
// form closes.

#include "platformsdk/usercentre/NBSuFormView.h"

namespace tolvan {

class NBSuJieView : public NBSuFormView {
public:
    explicit NBSuJieView(Page& host);

    void setBackBlock(std::function<void()> block) { backBlock_ = std::move(block); }
    void doGetCode();
    void doCommit() override;

private:
    std::function<void()> backBlock_;
};

} // namespace tolvan
