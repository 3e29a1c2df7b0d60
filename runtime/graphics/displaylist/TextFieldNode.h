#pragma once
// A text field: properties set by index, text or a styled text flow, laid out into lines
// with an injected measure, and the draw items, underlines, border and background that the
// renderer draws.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/GraphicsNode.h"
#include "runtime/graphics/displaylist/TextStyle.h"

namespace tolvan {

struct TextMeasure;

class TextFieldNode : public DisplayNode {
public:
    enum Property {
        FontSize = 0, LineSpacing = 1, TextColour = 2, FieldWidth = 3, FieldHeight = 4, TextWidth = 5,
        LineHeightSum = 6, FontFamily = 7, HorizontalAlign = 8, VerticalAlign = 9, Text = 10, Bold = 11,
        Italic = 12, WordWrap = 13, MaxChars = 15, Type = 16, StrokeColour = 17, StrokeWidth = 18,
        ScrollV = 19, Multiline = 21, Border = 22, BorderColour = 23, Background = 24,
        BackgroundColour = 25, InputType = 26, TextFlow = 27, LayoutDirty = 28, PropertyCount = 29,
    };
    struct Piece {
        std::string text;
        float width = 0;
        std::shared_ptr<TextStyle> style;
    };
    struct Line {
        float width = 0;
        float height = 0;
        int32_t charCount = 0;
        std::vector<Piece> pieces;
    };
    struct Element {
        std::string text;
        std::shared_ptr<TextStyle> style; // none: the node's default style
    };
    struct DrawItem {
        float x = 0;
        float y = 0;
        Piece piece;
    };
    struct Underline {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        uint32_t rgba = 0;
    };

    // `measure` and `fontMap` belong to the display list and outlive the node.
    TextFieldNode(const TextMeasure& measure, const std::map<std::string, std::string>& fontMap);

    void setWidth(float value) override;
    void setHeight(float value) override;
    float getWidth() override;
    float getHeight() override;
    void measureContentBounds(DisplayRect& out) override;

    // A one-word property (every index but 7, 10 and 27); indexes above 27 are ignored.
    void setWordProperty(int32_t index, uint32_t word);
    void setFontFamily(const std::string& family);
    void setText(const std::string& text);
    void setTextFlow(const std::vector<TextElementSource>& elements);
    void setIsTyping(bool typing);
    void disposeTextData();

    float floatProperty(int32_t index) const;
    int32_t intProperty(int32_t index) const;
    static uint32_t convertColour(int32_t colour);

    void getLinesArr();
    float textWidth();
    float textHeight();
    void prepareTextDraw();

    uint32_t ownerNodeId = 0;
    DisplayRect displayBounds;
    bool isTyping = false;
    std::shared_ptr<RenderCache> cachedDrawing;
    int32_t displayDirty = 1;
    std::array<uint32_t, PropertyCount> properties{};
    std::string fontFamily = "Arial";
    std::string text;
    std::shared_ptr<TextStyle> defaultStyle;
    std::unique_ptr<GraphicsNode> borderNode;
    std::vector<Line> lines;
    std::vector<Element> elements;
    std::vector<DrawItem> drawItems;
    std::vector<Underline> underlines;

private:
    void markChanged();
    void setFloat(int32_t index, float value);
    void refreshDefaultStyle();
    void storeLine(size_t lineNumber, float lineX, float lineHeight, int32_t charCount);
    void drawBorderAndBackground();

    const TextMeasure& measure_;
    const std::map<std::string, std::string>& fontMap_;
};

// Byte offsets where word wrap may cut `text`: 0, every word boundary or blank that is not
// followed by closing punctuation, and the length.
std::vector<size_t> textBreakPositions(const std::string& text);

} // namespace tolvan
