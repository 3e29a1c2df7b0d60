#pragma once
// One comment as the community pages show it: a comment row of the comments page, the
// replies page's header (both with the like button and the reward ribbon) or a reply row
// (without them). A tap on the pay badge opens the explanation of user titles; the like
// button likes the comment once and updates the shared record in place. The cell lives as
// long as its widget. Service texts are set as plain text.

#include "platformsdk/community/NBPingModel.h"
#include "platformsdk/ui/RequestHold.h"

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Button;
class EventBox;
class Fixed;
class Image;
class Label;
class Widget;
} // namespace Gtk

namespace tolvan {

class NavController;

class NBPingCell {
public:
    enum class Kind { Comment, Header, Reply };
    static constexpr const char* kTitlesPage = "Agreement/tx";
    static constexpr const char* kTitlesName = "用户头衔等级说明";
    // The reward ribbon of the highest level that has a picture of its own.
    static constexpr const char* kHighestGoldImage = "nb_tab_ping_gold3.png";

    // A new managed widget showing `model`; `navigation` gives the stack pages are pushed on.
    // Null when the layout is missing.
    static Gtk::Widget* create(Kind kind, std::shared_ptr<NBPingModel> model,
                               std::function<NavController*()> navigation);
    // The cell of a widget that create() made; null for any other.
    static NBPingCell* of(Gtk::Widget& widget);

    void setModel(std::shared_ptr<NBPingModel> model);
    const std::shared_ptr<NBPingModel>& model() const { return model_; }
    // The like button; a press while a like is out does nothing.
    void doGoodBtnClick();
    void goToWebVc();

    bool isGoodEnabled() const;
    const std::string& goodImage() const { return goodImage_; }
    std::string numberText() const;
    std::string contentText() const;
    bool isGoldShown() const;
    std::string goldText() const;
    bool isGoldFirstLevel() const;
    const std::string& goldImage() const { return goldImage_; }
    bool isVipShown() const;
    bool isPayShown() const;
    int payPicLeft() const { return payPicLeft_; }

    ~NBPingCell();

private:
    NBPingCell(Kind kind, std::function<NavController*()> navigation);
    void setGoodImage(int64_t isgood);

    Kind kind_;
    std::function<NavController*()> navigation_;
    std::shared_ptr<NBPingModel> model_;
    // A like counts once: the service is asked once, and the count raised once.
    RequestHold good_;
    // Held by the like's reply handler, which does nothing once the cell is gone.
    std::shared_ptr<NBPingCell*> self_;
    std::string goodImage_;
    std::string goldImage_;
    int payPicLeft_ = 5;
    Gtk::Widget* grid_ = nullptr;
    Gtk::Image* iconView_ = nullptr;
    Gtk::Label* nameL_ = nullptr;
    Gtk::Label* timeL_ = nullptr;
    Gtk::Label* showL_ = nullptr;
    Gtk::Widget* goodLine_ = nullptr;
    Gtk::Button* goodBtn_ = nullptr;
    Gtk::Image* goodIcon_ = nullptr;
    Gtk::Label* numberL_ = nullptr;
    Gtk::Widget* goldView_ = nullptr;
    Gtk::Image* goldPicView_ = nullptr;
    Gtk::Label* goldL_ = nullptr;
    Gtk::Fixed* badges_ = nullptr;
    Gtk::Image* vipPic_ = nullptr;
    Gtk::EventBox* payBox_ = nullptr;
    Gtk::Image* payPic_ = nullptr;
};

} // namespace tolvan
