#pragma once
// The phone binding form of the account home: a phone number and an SMS code (type "4")
// bind the number to the account; on success the owner gets the number masked as its first
// three digits, four asterisks and the rest, and the form closes.

#include "platformsdk/usercentre/NBSuFormView.h"

namespace tolvan {

class NBSuBangView : public NBSuFormView {
public:
    explicit NBSuBangView(Page& host);

    void setBackBlock(std::function<void(const std::string& masked)> block) { backBlock_ = std::move(block); }
    void doSendCode();
    void doCommit() override;

    // "138****5678" for "13812345678": first three characters, four asterisks, from the eighth on.
    static std::string maskedNumber(const std::string& number);

private:
    std::function<void(const std::string&)> backBlock_;
};

} // namespace tolvan
