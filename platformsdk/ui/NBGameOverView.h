#pragma once
// The play-time-limit notice: a dim cover over the whole window that takes every input, with
// a card saying the minor's daily time is used up. It has no close button; it goes only when
// the account changes (another login or a logout).

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBGameOverView {
public:
    static constexpr const char* kTitle = "防沉迷提示";
    static constexpr const char* kMessage = "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。";

    // A new managed notice, ready to add as a layer.
    static Gtk::Widget* create();
};

} // namespace tolvan
