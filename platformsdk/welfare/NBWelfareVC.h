#pragma once
// The welfare page of the welfare tab: the game's rebate text with a button to customer
// service, the VIP level table and the box-content text, asked for once when the page
// opens. The VIP table and the box-content text open and close when they are long. Service
// texts are plain text.

#include "platform/PlistValue.h"
#include "platformsdk/ui/Page.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvan {

class NBWelfareVC : public Page {
public:
    static constexpr int kRowHeight = 44;
    // Rows the closed VIP table shows: the header and three levels.
    static constexpr int kClosedRows = 4;
    // Lines the closed box-content text shows.
    static constexpr int kClosedLines = 3;
    // Room below the box-content text when it has no button.
    static constexpr int kShortTextBottom = 16;
    // Room below the table and the text that their buttons stand in.
    static constexpr int kButtonRoom = 40;

    NBWelfareVC();
    ~NBWelfareVC() override;

    // What the rebate button does (the user centre switches to its customer-service tab).
    void setOnFanli(std::function<void()> onFanli) { onFanli_ = std::move(onFanli); }

    // The welfare request; the page sends it once when it is made.
    void loadData();

    // The three buttons, as a click on them; the two toggles flip their state.
    void doFanliBtnClick();
    void doVipBtnClick();
    void showFuliOrClose();

    std::string fanliText() const;
    // The VIP rows, header first: (first column, second column).
    std::vector<std::pair<std::string, std::string>> vipRows() const;
    int tableHeight() const { return tableViewH_; }
    int tableBottom() const { return tableViewBottom_; }
    bool isVipButtonShown() const;
    bool isVipButtonSelected() const;
    std::string fuliText() const;
    int fuliHeight() const { return fuliH_; }
    int fuliBottom() const { return fuliBottom_; }
    // Three lines of the box-content font, rounded up.
    int closedFuliHeight() const;
    bool isFuliButtonShown() const;
    bool isFuliButtonSelected() const;

private:
    struct Widgets;
    void showReply(const PlistValue& c);
    void vipToggled();
    void fuliToggled();
    void setTableHeight(int height);
    void setFuliHeight(int height, bool whole);

    std::unique_ptr<Widgets> widgets_;
    std::vector<std::pair<std::string, std::string>> dataSource_;
    int tableViewH_ = 0;
    int tableViewBottom_ = kButtonRoom;
    int fuliH_ = 0;
    int fuliBottom_ = kButtonRoom;
    std::function<void()> onFanli_;
    // Replies that arrive after the page is gone are dropped.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace tolvan
