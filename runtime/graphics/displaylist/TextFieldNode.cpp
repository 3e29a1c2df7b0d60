#include "runtime/graphics/displaylist/TextFieldNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/CheckedNumbers.h"
#include "runtime/graphics/displaylist/TextMeasure.h"

namespace tolvan {

namespace {

bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_'; }
bool isBlankByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// No break in front of closing punctuation; multi-byte characters are matched byte by byte.
bool isClosingByte(unsigned char c)
{
    static const std::string closing = "。，！、》…）)}”】.,!?]:";
    return closing.find(static_cast<char>(c)) != std::string::npos;
}

int32_t countCharacters(const std::string& text, size_t from, size_t to)
{
    int32_t count = 0;
    for (size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++count;
    return count;
}

size_t firstCharacterLength(const std::string& text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

// Backs a cut off the middle of a multi-byte character, never before `floor`.
size_t toCharacterBoundary(const std::string& text, size_t at, size_t floor)
{
    while (at > floor && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

} // namespace

std::vector<size_t> textBreakPositions(const std::string& text)
{
    std::vector<size_t> positions{0};
    const size_t length = text.size();
    for (size_t p = 1; p <= length; ++p) {
        const auto before = static_cast<unsigned char>(text[p - 1]);
        const bool atEnd = p == length;
        const auto here = atEnd ? 0 : static_cast<unsigned char>(text[p]);
        const bool boundary = isWordByte(before) != (!atEnd && isWordByte(here));
        const bool blank = !atEnd && isBlankByte(here);
        if ((boundary || blank) && (atEnd || !isClosingByte(here)))
            positions.push_back(p);
    }
    if (positions.back() != length)
        positions.push_back(length);
    return positions;
}

TextFieldNode::TextFieldNode(const TextMeasure& measure, const std::map<std::string, std::string>& fontMap)
    : DisplayNode(NodeKind::Text)
    , defaultStyle(std::make_shared<TextStyle>())
    , measure_(measure)
    , fontMap_(fontMap)
{
    setFloat(FontSize, 30);
    properties[TextColour] = 0xFFFFFFFF;
    setFloat(FieldWidth, -1);
    setFloat(FieldHeight, -1);
    properties[BackgroundColour] = 0xFFFFFF;
    elements.push_back({});
    refreshDefaultStyle();
}

float TextFieldNode::floatProperty(int32_t index) const
{
    float value;
    std::memcpy(&value, &properties[static_cast<size_t>(index)], sizeof value);
    return value;
}

int32_t TextFieldNode::intProperty(int32_t index) const { return static_cast<int32_t>(properties[static_cast<size_t>(index)]); }

void TextFieldNode::setFloat(int32_t index, float value) { std::memcpy(&properties[static_cast<size_t>(index)], &value, sizeof value); }

uint32_t TextFieldNode::convertColour(int32_t colour)
{
    if (colour == -1)
        return 0;
    uint32_t c = static_cast<uint32_t>(colour);
    if (c > 0xFFFFFF)
        c |= 0xFF0000;
    return (c << 8) + 255;
}

void TextFieldNode::markChanged()
{
    displayDirty = 1;
    properties[LayoutDirty] = 1;
}

void TextFieldNode::setWordProperty(int32_t index, uint32_t word)
{
    if (index < 0 || index > TextFlow)
        return;
    markChanged();
    if (index == TextColour || index == StrokeColour)
        properties[static_cast<size_t>(index)] = convertColour(static_cast<int32_t>(word));
    else if (index != FontFamily && index != Text && index != TextFlow)
        properties[static_cast<size_t>(index)] = word;
}

void TextFieldNode::setFontFamily(const std::string& family)
{
    markChanged();
    auto mapped = fontMap_.find(family);
    fontFamily = mapped == fontMap_.end() ? family : mapped->second;
}

void TextFieldNode::setText(const std::string& value)
{
    markChanged();
    text = value;
    if (elements.empty())
        elements.push_back({});
    elements.front().text = value;
}

void TextFieldNode::setTextFlow(const std::vector<TextElementSource>& sources)
{
    markChanged();
    elements.clear();
    for (const TextElementSource& source : sources) {
        Element element{source.text, nullptr};
        if (source.hasStyle) {
            auto style = std::make_shared<TextStyle>();
            style->textColour = convertColour(source.textColour);
            style->strokeColour = convertColour(source.strokeColour);
            style->size = source.size;
            style->stroke = source.stroke == -1 ? floatProperty(StrokeWidth) : source.stroke;
            style->bold = source.bold == -1 ? intProperty(Bold) : source.bold;
            style->italic = source.italic == -1 ? intProperty(Italic) : source.italic;
            style->underline = source.underline;
            style->family = source.family.empty() ? fontFamily : source.family;
            element.style = std::move(style);
        }
        elements.push_back(std::move(element));
    }
}

void TextFieldNode::setIsTyping(bool typing)
{
    isTyping = typing;
    markDirty(true);
    markChanged();
}

void TextFieldNode::disposeTextData()
{
    markChanged();
    cachedDrawing.reset();
}

void TextFieldNode::setWidth(float value)
{
    explicitWidth = value;
    markDirty(true);
    if (value != floatProperty(FieldWidth)) {
        setFloat(FieldWidth, value);
        displayDirty = 1;
    }
}

void TextFieldNode::setHeight(float value)
{
    explicitHeight = value;
    markDirty(true);
    if (value != floatProperty(FieldHeight)) {
        setFloat(FieldHeight, value);
        displayDirty = 1;
    }
}

float TextFieldNode::getWidth()
{
    if (floatProperty(FieldWidth) != -1)
        return floatProperty(FieldWidth);
    DisplayRect content;
    measureContentBounds(content);
    return content.width;
}

float TextFieldNode::getHeight()
{
    if (floatProperty(FieldHeight) != -1)
        return floatProperty(FieldHeight);
    DisplayRect content;
    measureContentBounds(content);
    return content.height;
}

void TextFieldNode::measureContentBounds(DisplayRect& out)
{
    getLinesArr();
    const float width = floatProperty(FieldWidth) != -1 ? floatProperty(FieldWidth) : floatProperty(TextWidth);
    const float height = floatProperty(FieldHeight) != -1 ? floatProperty(FieldHeight) : textHeight();
    out = {0, 0, width, height};
}

void TextFieldNode::refreshDefaultStyle()
{
    TextStyle& style = *defaultStyle;
    style.textColour = properties[TextColour];
    style.strokeColour = properties[StrokeColour];
    style.size = floatProperty(FontSize);
    style.stroke = floatProperty(StrokeWidth);
    style.bold = intProperty(Bold);
    style.italic = intProperty(Italic);
    if (!fontFamily.empty())
        style.family = fontFamily;
}

void TextFieldNode::storeLine(size_t lineNumber, float lineX, float lineHeight, int32_t charCount)
{
    Line& line = lines[lineNumber];
    line.width = lineX;
    line.height = lineHeight;
    line.charCount = charCount;
    setFloat(TextWidth, std::max(floatProperty(TextWidth), lineX));
    setFloat(LineHeightSum, floatProperty(LineHeightSum) + lineHeight);
}

void TextFieldNode::getLinesArr()
{
    if (!properties[LayoutDirty])
        return;
    properties[LayoutDirty] = 0;
    lines.clear();
    drawItems.clear();
    refreshDefaultStyle();
    setFloat(TextWidth, 0);
    setFloat(LineHeightSum, 0);
    const float fieldWidth = floatProperty(FieldWidth);
    if (fieldWidth == 0)
        return;
    const bool wordWrap = intProperty(WordWrap) != 0;
    size_t lineNumber = 0;
    float lineX = 0;
    float lineHeight = 0;
    int32_t charCount = 0;
    std::vector<float> widths;
    for (Element& element : elements) {
        const std::string& source = element.text;
        if (source.empty())
            continue; // the line stays open; it is counted once, when it ends
        const std::vector<size_t> breaks = wordWrap ? textBreakPositions(source) : std::vector<size_t>{};
        const std::shared_ptr<TextStyle> style = element.style ? element.style : defaultStyle;
        if (style->size == -1)
            style->size = defaultStyle->size;
        // Each paragraph (the text between line breaks) is shaped once; a line then takes what
        // fits by its cumulative advances, without measuring any piece of it again.
        size_t paragraph = 0;
        size_t end = 0;
        bool shaped = false;
        auto widthOf = [&](size_t from, size_t to) { return widths[to - paragraph] - widths[from - paragraph]; };
        size_t pos = 0;
        while (pos < source.size()) {
            if (!shaped || pos > end) {
                paragraph = pos;
                end = source.find_first_of("\r\n", pos);
                if (end == std::string::npos)
                    end = source.size();
                measure_.prefixWidths(std::string_view(source).substr(pos, end - pos), style->family, style->bold,
                                      style->italic, style->size, widths);
                shaped = true;
            }
            if (lines.size() <= lineNumber) {
                lines.resize(lineNumber + 1);
                lineX = 0;
                lineHeight = 0;
                charCount = 0;
            }
            lineHeight = std::max(lineHeight, style->size);
            size_t placed = 0;
            float placedWidth = 0;
            const float width = widthOf(pos, end);
            if (fieldWidth == -1 || lineX + width <= fieldWidth) {
                placed = end - pos;
                placedWidth = width;
            } else {
                const float room = fieldWidth - lineX;
                if (wordWrap && breaks.size() >= 2) {
                    // The candidates are the break positions inside the rest of the paragraph;
                    // the longest prefix that fits wins.
                    auto low = std::upper_bound(breaks.begin(), breaks.end(), pos);
                    auto high = std::lower_bound(low, breaks.end(), end);
                    while (low < high) {
                        auto middle = low + (high - low) / 2;
                        const float w = widthOf(pos, *middle);
                        if (w <= room) {
                            placed = *middle - pos;
                            placedWidth = w;
                            low = middle + 1;
                        } else {
                            high = middle;
                        }
                    }
                }
                if (placed == 0) {
                    // The most characters that fit, by the advances.
                    const auto first = widths.begin() + std::ptrdiff_t(pos - paragraph);
                    const auto fits = std::upper_bound(first + 1, widths.begin() + std::ptrdiff_t(end - paragraph + 1),
                                                       *first + room);
                    placed = toCharacterBoundary(source, pos + size_t(fits - first) - 1, pos) - pos;
                    if (placed == 0 && lineX <= 0)
                        runtimeLog(LogLevel::Warning, "%s measureText warning", "getLinesArr");
                    // A character wider than an empty line still goes on it, alone: text is
                    // never dropped, and every line takes at least one character.
                    if (placed == 0 && lineX <= 0 && end > pos)
                        placed = firstCharacterLength(source, pos);
                    if (placed > 0)
                        placedWidth = widthOf(pos, pos + placed);
                }
            }
            if (placed > 0 || end == pos) {
                lines[lineNumber].pieces.push_back({source.substr(pos, placed), placedWidth, style});
                lineX += placedWidth;
                charCount += countCharacters(source, pos, pos + placed);
            }
            pos += placed;
            if (pos >= source.size())
                break;
            storeLine(lineNumber, lineX, lineHeight, charCount);
            ++lineNumber;
            if (pos == end) {
                const char first = source[pos];
                ++pos;
                if (pos < source.size() && (source[pos] == '\r' || source[pos] == '\n') && source[pos] != first)
                    ++pos;
            }
        }
    }
    if (lines.size() > lineNumber)
        storeLine(lineNumber, lineX, lineHeight, charCount);
}

float TextFieldNode::textWidth()
{
    getLinesArr();
    return floatProperty(TextWidth);
}

float TextFieldNode::textHeight()
{
    if (intProperty(Type) == 1 && !intProperty(Multiline))
        return floatProperty(FontSize);
    getLinesArr();
    if (lines.empty())
        return floatProperty(LineHeightSum);
    return floatProperty(LineHeightSum) + float(lines.size() - 1) * float(intProperty(LineSpacing));
}

void TextFieldNode::prepareTextDraw()
{
    const bool input = intProperty(Type) == 1;
    const bool multiline = intProperty(Multiline) != 0;
    const float fieldWidth = floatProperty(FieldWidth);
    const float fieldHeight = floatProperty(FieldHeight);
    underlines.clear();
    if (input && isTyping) {
        drawItems.clear();
        drawBorderAndBackground();
        return;
    }
    if (!input && fieldWidth == 0)
        return;
    getLinesArr();
    drawItems.clear();
    const float width = fieldWidth != -1 ? fieldWidth : floatProperty(TextWidth);
    const float height = textHeight();
    size_t first = 0;
    if (fieldHeight != -1 && !lines.empty() && (height > fieldHeight || !multiline)) {
        const int64_t scroll = std::max<int64_t>(int64_t(intProperty(ScrollV)) - 1, 0);
        first = std::min<size_t>(static_cast<size_t>(scroll), lines.size() - 1);
    }
    float y0 = 0;
    const int32_t vertical = intProperty(VerticalAlign);
    if (fieldHeight != -1 && height < fieldHeight)
        y0 = (fieldHeight - height) * (vertical == 2 ? 0.5f : vertical == 1 ? 1.0f : 0.0f);
    const int32_t horizontal = intProperty(HorizontalAlign);
    float h = horizontal == 2 ? 0.5f : horizontal == 1 ? 1.0f : 0.0f;
    if (input && !multiline && lines.size() > 1)
        h = 0;
    const float spacing = float(intProperty(LineSpacing));
    for (size_t i = first; i < lines.size(); ++i) {
        const Line& line = lines[i];
        y0 += line.height / 2;
        if (i != first && ((fieldHeight != -1 && fieldHeight < y0) || (input && !multiline)))
            break;
        float x = std::round(h * (width - line.width));
        for (const Piece& piece : line.pieces) {
            const float size = piece.style->size > 0 ? piece.style->size : floatProperty(FontSize);
            drawItems.push_back({x, y0 + (line.height - size) / 2, piece});
            if (piece.style->underline) {
                const uint32_t colour = piece.style->textColour ? piece.style->textColour : defaultStyle->textColour;
                underlines.push_back({clampedInt(x, INT32_MIN, INT32_MAX, 0),
                                      clampedInt(y0 + line.height / 2, INT32_MIN, INT32_MAX, 0),
                                      clampedInt(piece.width, INT32_MIN, INT32_MAX, 0), colour});
            }
            x += piece.width;
        }
        y0 += line.height / 2 + spacing;
    }
    drawBorderAndBackground();
}

void TextFieldNode::drawBorderAndBackground()
{
    DisplayRect content;
    measureContentBounds(content);
    const bool border = intProperty(Border) != 0;
    const bool background = intProperty(Background) != 0;
    float w = content.width;
    float h = content.height;
    if (border) {
        w += 2;
        h += 2;
    }
    const float f = 2 * floatProperty(StrokeWidth);
    if (f > 0) {
        w += 2 * f;
        h += 2 * f;
    }
    const float offset = -(std::max(f, 0.0f) + 2);
    displayBounds = {offset, offset, std::ceil(w) + 4, std::ceil(h) + 4};
    if (underlines.empty() && !border && !background)
        return;
    if (!borderNode) {
        borderNode = std::make_unique<GraphicsNode>();
        borderNode->ownerNodeId = id;
    } else {
        borderNode->clearGraphics();
    }
    GraphicsNode& g = *borderNode;
    const float fieldW = getWidth();
    const float fieldH = getHeight();
    if (background) {
        g.beginFill(intProperty(BackgroundColour), 1);
        g.drawRect(0, 0, fieldW, fieldH);
        g.endFill();
    }
    if (border) {
        g.lineStyle(1, intProperty(BorderColour), 1);
        g.drawRect(0, 0, fieldW - 1, fieldH - 1);
    }
    bool first = true;
    uint32_t lastColour = 0;
    for (const Underline& line : underlines) {
        if (first || line.rgba != lastColour)
            g.lineStyle(2, static_cast<int32_t>(line.rgba >> 8), float(line.rgba & 0xFF) / 255);
        first = false;
        lastColour = line.rgba;
        g.moveTo(float(line.x), float(line.y));
        g.lineTo(float(line.x) + float(line.width), float(line.y));
    }
    g.lineStyle(0, 0, 0);
    g.bounds = displayBounds;
}

} // namespace tolvan
