#include "runtime/graphics/overlay/FpsLog.h"

#include <algorithm>

namespace tolvan {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr float kBackgroundAlpha = 0.5f;

} // namespace

FpsLog::FpsLog(float viewWidth, float viewHeight, float textSize, float lineHeight, float offset, int64_t duration)
    : label_(kBlack, kBackgroundAlpha, textSize, lineHeight), duration_(duration), y_(offset),
      maxHeight_(viewHeight - offset), maxWidth_(viewWidth)
{
    label_.setFrame({0, y_, 0, 0});
}

void FpsLog::sendLog(const std::string& text, int type)
{
    FpsLogItem item;
    item.timeStamp = timeStamp_;
    const uint32_t colour = FpsLogItem::colourOfType(type);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // A line's own trailing line break gives no empty line.
        if (end > start || end < text.size()) {
            for (std::string& line : wrapped(text.substr(start, end - start)))
                item.lines.push_back({std::move(line), colour});
        }
        start = end + 1;
    }
    for (const LabelLine& line : item.lines)
        item.width = std::max(item.width, label_.measure(line.text));
    item.height = float(item.lines.size()) * label_.lineHeight();
    items_.push_back(std::move(item));
    if (height_ + items_.back().height <= maxHeight_ && size_t(displayCount_) + 1 == items_.size()) {
        show(items_.back());
        refreshLabel();
    }
}

std::vector<std::string> FpsLog::wrapped(const std::string& text) const
{
    if (maxWidth_ <= 0 || label_.measure(text) <= maxWidth_)
        return {text};
    // Greedy: as many words as fit on each line; a word wider than the view is cut between
    // characters (never inside a UTF-8 sequence). The spaces where a line breaks go.
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (label_.measure(joined) <= maxWidth_) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(std::move(line));
        line.clear();
        for (size_t i = 0; i < word.size();) {
            size_t next = i + 1;
            while (next < word.size() && (uint8_t(word[next]) & 0xC0) == 0x80)
                ++next;
            const std::string longer = line + word.substr(i, next - i);
            // Each line keeps at least one character, however narrow the view.
            if (!line.empty() && label_.measure(longer) > maxWidth_) {
                lines.push_back(std::move(line));
                line = word.substr(i, next - i);
            } else {
                line = longer;
            }
            i = next;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

void FpsLog::show(const FpsLogItem& item)
{
    ++displayCount_;
    height_ += item.height;
    width_ = std::max(width_, item.width);
}

void FpsLog::update(double elapsed)
{
    dt_ += std::min(elapsed, 1.0);
    if (dt_ < 1)
        return;
    dt_ -= 1;
    ++timeStamp_;
    if (items_.empty())
        return;
    bool changed = false;
    while (!items_.empty() && timeStamp_ - items_.front().timeStamp >= duration_) {
        if (displayCount_ > 0) {
            --displayCount_;
            height_ -= items_.front().height;
        }
        items_.pop_front();
        changed = true;
    }
    while (size_t(displayCount_) < items_.size() && height_ + items_[size_t(displayCount_)].height <= maxHeight_) {
        show(items_[size_t(displayCount_)]);
        changed = true;
    }
    if (!changed)
        return;
    width_ = 0;
    for (int32_t i = 0; i < displayCount_; ++i)
        width_ = std::max(width_, items_[size_t(i)].width);
    refreshLabel();
}

void FpsLog::refreshLabel()
{
    std::vector<LabelLine> lines;
    for (int32_t i = 0; i < displayCount_; ++i)
        lines.insert(lines.end(), items_[size_t(i)].lines.begin(), items_[size_t(i)].lines.end());
    label_.setLines(std::move(lines));
    label_.setFrame({0, y_, width_, height_});
}

} // namespace tolvan
