// The command list that both the reader and the scripts' writer are generated from: every
// command it declares, written with the shape it declares (a short and a longer form of each
// computed tail), is read with exactly that length, so the next command is read too.

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/DisplayNode.h"
#include "runtime/graphics/displaylist/NodeCommandReader.h"
#include "runtime/graphics/displaylist/NodeCommands.h"
#include "support/CommandWriter.h"
#include "support/FakeTextMeasure.h"

namespace tolvan {
namespace {

using testing::CommandWriter;
using nodecmd::Tail;

// The tail of a command as the writer lays it out; `longer` gives each count or string some
// content.
void writeTail(CommandWriter& w, Tail tail, bool longer)
{
    const std::vector<float> values = longer ? std::vector<float> {1, 2, 3} : std::vector<float> {};
    switch (tail) {
    case Tail::None: break;
    case Tail::Floats: w.floats(values); break;
    case Tail::Ids:
        w.i(longer ? 2 : 0);
        if (longer)
            w.i(7).i(8);
        break;
    case Tail::Strings: w.str(longer ? "abcd" : "").str("").str(longer ? "u v " : ""); break;
    case Tail::Text:
        if (longer)
            w.i(10).str("four");
        else
            w.i(0).f(12);
        break;
    case Tail::Gradient:
        w.i(0).i(longer ? 2 : 0);
        for (int i = 0; i < 6; ++i)
            w.f(1);
        if (longer)
            w.f(0).i(-1).f(1).i(0xFF);
        break;
    case Tail::Quads:
        w.i(0).i(longer ? 1 : 0);
        if (longer)
            for (int i = 0; i < 10; ++i)
                w.f(float(i));
        break;
    case Tail::Source:
        w.i(longer ? 0 : -1);
        if (longer)
            w.i(3);
        break;
    }
}

TEST(NodeCommandListTest, EveryListedCommandIsReadWithItsListedLength)
{
    for (bool longer : {false, true}) {
        for (const nodecmd::CommandShape& shape : nodecmd::kCommands) {
            DisplayList list;
            list.textMeasure = testing::fakeTextMeasure();
            const int32_t node = int32_t(list.createNode(0, nullptr)->id);
            CommandWriter w;
            // Ids that name nothing: the command is skipped, its words consumed.
            w.command(shape.id);
            for (int word = 1; word < shape.words; ++word)
                w.i(9999);
            writeTail(w, shape.tail, longer);
            w.command(nodecmd::setX).i(node).f(5);
            const std::vector<uint8_t> bytes = w.bytes();
            const NodeCommandReader::Result result = NodeCommandReader::apply(list, bytes.data(), bytes.size());
            EXPECT_TRUE(result.readToEnd) << shape.name << (longer ? " (longer)" : "");
            EXPECT_EQ(result.commands, 2u) << shape.name;
            EXPECT_EQ(list.node(node)->x, 5.0f) << shape.name << ": the command after it was not read in step";
        }
    }
}

} // namespace
} // namespace tolvan
