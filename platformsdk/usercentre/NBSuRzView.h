#pragma once
// The real-name form of the account home: a name and an ID number go to the service; on
// success the stored status takes the reply's, the owner hears of it once and the form and
// its cover go. The details link shows the anti-addiction rules.

#include "platformsdk/usercentre/NBSuFormView.h"

namespace tolvan {

class NBSuRzView : public NBSuFormView {
public:
    explicit NBSuRzView(Page& host);

    void setRzBlock(std::function<void()> block) { rzBlock_ = std::move(block); }
    void setGoToDetail(std::function<void()> block) { goToDetail_ = std::move(block); }
    void doCommit() override;

private:
    std::function<void()> rzBlock_;
    std::function<void()> goToDetail_;
};

} // namespace tolvan
