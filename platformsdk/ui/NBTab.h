#pragma once
// A tab strip: equal items in a bordered strip with thin separators on the item boundaries;
// the selected item takes the selected colours. A click selects an item and tells the
// receiver; setTabStateIndex selects without telling anyone. Titles are plain text.

#include "platformsdk/ui/NBColor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
} // namespace Gtk

namespace tolvan {

class NBTab {
public:
    struct Colors {
        NBColor normalItem;
        NBColor selectItem;
        NBColor normalTitle;
        NBColor selectTitle;
    };

    NBTab(double lineWidth, NBColor lineColor);
    ~NBTab();
    NBTab(const NBTab&) = delete;
    NBTab& operator=(const NBTab&) = delete;

    Gtk::Widget& widget();

    // Builds the items; false (and nothing built) for an empty list.
    bool setItems(const std::vector<std::string>& titles, const Colors& colors, double titleTextSize,
                  int selectItemNumber);
    void setTabStateIndex(int index);
    void setOnSelect(std::function<void(int index)> onSelect) { onSelect_ = std::move(onSelect); }

    int selectedIndex() const { return selected_; }
    int itemCount() const;
    // Clicks an item as the pointer does.
    void clickItem(int index);

    // Where the separators stand in a strip of that width: centred on the boundaries of
    // `count` equal items.
    static std::vector<double> separatorPositions(double width, int count, double lineWidth);

private:
    struct Widgets;
    void paint();

    std::unique_ptr<Widgets> widgets_;
    double lineWidth_;
    NBColor lineColor_;
    Colors colors_;
    int selected_ = -1;
    std::function<void(int)> onSelect_;
};

} // namespace tolvan
