// Word-wrapped text layout of the display list's text node: 100 KB (and 10 KB) of Latin or CJK
// text in a 400-unit wide field, laid out with the runtime's own fonts and shaping (fontconfig,
// HarfBuzz, per-character fallback), as nrGetTextWidth or the first draw lays it out. No GL.
//
//   build-release/bin/text_layout_bench
//
// It builds against any version of the text node: where the measure has no prefix widths (an
// older layout), the layout runs as that version does, so two builds can be set side by side.

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "runtime/graphics/displaylist/render/NodeRasterizer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

using namespace tolvan;

namespace {

uint32_t floatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Words of varied length with spaces, or CJK characters with a comma now and then.
std::string sampleText(bool cjk, size_t bytes)
{
    static const char* latin[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "a ", "lazy ", "dog, ",
                                  "and ", "then ", "runs ", "far ", "away. "};
    static const char* han[] = {"天", "地", "玄", "黄", "宇", "宙", "洪", "荒", "，", "日", "月", "盈", "昃", "。"};
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += cjk ? han[i % 14] : latin[(i * 7) % 14];
    return text;
}

// The paragraph shaping of a layout that has it; a template, so that an older one builds too.
template <typename Measure, typename Rasterizer>
void wireShaping(Measure& measure, Rasterizer& rasterizer)
{
    if constexpr (requires { measure.prefixWidthsOf; }) {
        measure.prefixWidthsOf = [&rasterizer](auto text, const std::string& family, bool bold, bool italic, float size,
                                               auto& out) { rasterizer.prefixWidths(text, family, bold, italic, size, out); };
    }
}

void BM_WrappedTextLayout(benchmark::State& state)
{
    const bool cjk = state.range(0) != 0;
    const size_t bytes = size_t(state.range(1));
    const std::map<std::string, std::string> noCustomFonts;
    NodeRasterizer rasterizer(noCustomFonts);
    DisplayList list;
    list.textMeasure.measureWidth = [&](const std::string& text, const std::string& family, bool bold, bool italic,
                                        float size) { return rasterizer.measure(text, family, bold, italic, size); };
    list.textMeasure.cutWithWidth = [&](const std::string& text, const std::string& family, bool bold, bool italic,
                                        float width, float size) {
        return rasterizer.cut(text, family, bold, italic, width, size);
    };
    wireShaping(list.textMeasure, rasterizer);
    auto& node = *static_cast<TextFieldNode*>(list.createNode(7, nullptr));
    node.setWordProperty(TextFieldNode::FontSize, floatWord(20));
    node.setWordProperty(TextFieldNode::FieldWidth, floatWord(400));
    node.setWordProperty(TextFieldNode::WordWrap, 1);
    const std::string text = sampleText(cjk, bytes);
    size_t lines = 0;
    for (auto _ : state) {
        node.setText(text);
        benchmark::DoNotOptimize(node.textWidth());
        lines = node.lines.size();
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_WrappedTextLayout)
    ->ArgNames({"cjk", "bytes"})
    ->Args({0, 10 * 1024})
    ->Args({1, 10 * 1024})
    ->Args({0, 100 * 1024})
    ->Args({1, 100 * 1024})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
