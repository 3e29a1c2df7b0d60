#pragma once
// The sub-account manager: the account's sub-accounts for this game, each row expandable to
// its role, level and server; a new sub-account under a typed name; a new nickname for a
// sub-account on a row tap; and a log-out button. Names are 1 to 8 UTF-16 units, sent as
// typed; anything else is refused before any request. Main thread only.

#include "platformsdk/ui/Page.h"

#include "platform/PlistValue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Image;
class Label;
} // namespace Gtk

namespace tolvan {

class NBPromptCard;

class NBSuSubNameVC : public Page {
public:
    static constexpr size_t kMaxNameLength = 8;
    static constexpr int kRowHeight = 66;
    static constexpr int kExpandedRowHeight = 96;

    struct Model {
        std::string rolename;
        std::string zonename;
        std::string rolelevel;
        bool lasttime = false;
        std::string nickname;
        std::string username;
        bool isShow = false;
    };

    explicit NBSuSubNameVC(const std::string& iconUrl);
    ~NBSuSubNameVC() override;

    void setLogoutBlock(std::function<void()> block) { logoutBlock_ = std::move(block); }

    void loadData();
    void addSubName();
    void addSubNameWithName(const std::string& name);
    void showEditSubnameAlterWithModel(size_t row);
    void doEditSubNameWithModel(size_t row, const std::string& nickname);
    void doLogout();
    // The expand button of a row.
    void doBtnClick(size_t row);

    // A name the service may get: 1 to 8 UTF-16 units.
    static bool isValidName(const std::string& name);

    const std::vector<Model>& dataSource() const { return dataSource_; }
    int rowHeight(size_t row) const;
    NBPromptCard& prompt() { return *prompt_; }
    // How many times rows were drawn afresh, all at once or one by one.
    int listDraws() const { return listDraws_; }
    int rowDraws() const { return rowDraws_; }

private:
    void reloadList();
    void fillRow(size_t row);

    std::function<void()> logoutBlock_;
    std::vector<Model> dataSource_;
    Gtk::Box* tableView_ = nullptr;
    std::vector<Gtk::Box*> cells_;
    std::unique_ptr<NBPromptCard> prompt_;
    // The first list's wait and failure, above the rows.
    std::unique_ptr<LoadStateView> state_;
    // A list came from the service.
    bool loaded_ = false;
    int listDraws_ = 0;
    int rowDraws_ = 0;
    std::shared_ptr<NBSuSubNameVC*> alive_;
};

} // namespace tolvan
