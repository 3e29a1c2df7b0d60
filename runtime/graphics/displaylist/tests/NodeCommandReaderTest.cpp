#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/graphics/displaylist/BitmapDataRecord.h"
#include "runtime/graphics/displaylist/BitmapNode.h"
#include "runtime/graphics/displaylist/BitmapQuadsNode.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/DisplayTreeDump.h"
#include "runtime/graphics/displaylist/FilterRecord.h"
#include "runtime/graphics/displaylist/MeshNode.h"
#include "runtime/graphics/displaylist/NodeCommandReader.h"
#include "runtime/graphics/displaylist/ParticleNode.h"
#include "runtime/graphics/displaylist/TextFieldNode.h"
#include "support/CommandWriter.h"
#include "support/FakeTextMeasure.h"
#include "support/RecordingOwner.h"

namespace tolvan {
namespace {

using testing::CommandWriter;

struct ReaderFixture : ::testing::Test {
    ReaderFixture() { list.textMeasure = testing::fakeTextMeasure(); }
    int32_t create(int32_t type, DisplayObjectOwner* owner = nullptr) { return int32_t(list.createNode(type, owner)->id); }
    NodeCommandReader::Result apply(const CommandWriter& writer)
    {
        const std::vector<uint8_t> bytes = writer.bytes();
        return NodeCommandReader::apply(list, bytes.data(), bytes.size());
    }
    template <typename T>
    T& node(int32_t id)
    {
        return *static_cast<T*>(list.node(id));
    }
    DisplayList list;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scene with one of every node kind, written as the engine writes it.
TEST_F(ReaderFixture, RecordedBufferBuildsTheTree)
{
    const int32_t stage = create(13);
    const int32_t layer = create(0);
    const int32_t sprite = create(9);
    const int32_t text = create(7);
    const int32_t bitmap = create(1);
    const int32_t quads = create(11);
    const int32_t mesh = create(12);
    const int32_t particles = create(10);
    const int32_t maskShape = create(8);
    const int32_t data = int32_t(list.createBitmapData(nullptr)->id);
    const int32_t glow = int32_t(list.createFilter(nullptr)->id);

    CommandWriter w;
    for (int32_t child : {layer, maskShape})
        w.command(3).i(stage).i(child).i(99);
    for (int32_t child : {sprite, text, bitmap, quads, mesh, particles})
        w.command(3).i(layer).i(child).i(99);
    w.command(101).i(layer).f(40).command(102).i(layer).f(30).command(103).i(layer).f(90);
    w.command(108).i(layer).f(0.5f).command(126).i(layer).i(2);
    w.command(152).i(sprite).i(0x336699).f(1).command(156).i(sprite).f(0).f(0).f(50).f(20).command(154).i(sprite);
    w.command(155).i(sprite).i(3).i(0xFF0000).f(1).command(158).i(sprite).f(25).f(10).f(5);
    w.command(153).i(sprite).i(1).i(2).f(819.2f).f(0).f(0).f(819.2f).f(10).f(20).f(0).i(int32_t(0xFF0000FF)).f(1).i(0x0000FFFF);
    w.command(164).i(sprite).f(0).f(0).f(8).f(0).f(0).i(0);
    w.command(151).i(text).i(TextFieldNode::FontSize).f(10);
    w.command(151).i(text).i(TextFieldNode::FieldWidth).f(40);
    w.command(151).i(text).i(TextFieldNode::WordWrap).i(1);
    w.command(151).i(text).i(TextFieldNode::FontFamily).str("Sans");
    w.command(151).i(text).i(TextFieldNode::Text).str("wrap me please");
    w.command(116).i(text).f(2).command(118).i(text).i(1);
    w.command(166).i(data).i(0).i(7);
    w.command(167).i(bitmap).f(0).f(0).f(10).f(10).f(0).f(0).f(10).f(10).f(64).f(64).i(0);
    w.command(168).i(bitmap).i(data).command(124).i(bitmap).f(3).f(3).f(4).f(4);
    w.command(114).i(bitmap).f(30).command(150).i(bitmap).i(1);
    w.command(171).i(quads).i(data).i(2);
    for (int q = 0; q < 20; ++q)
        w.f(float(q));
    w.command(144).i(mesh).floats({0, 0, 10, 0, 10, 10});
    w.command(145).i(mesh).floats({0, 0, 1, 0, 1, 1});
    w.command(146).i(mesh).floats({0, 1, 2});
    w.command(169).i(mesh).i(data);
    w.command(174).i(glow).i(3).str("").str("").str("");
    w.command(136).i(glow).f(2).f(2).f(4).f(4);
    w.command(134).i(sprite).i(2).i(glow).i(777);
    w.command(901).i(particles).floats({2, -1, 3, 100, 10, 500, 0, 5, 1, 6});
    w.command(131).i(layer).i(maskShape).command(156).i(maskShape).f(0).f(0).f(100).f(100);
    w.command(125).i(maskShape).f(2).f(0).f(0).f(2).f(7).f(9);
    w.command(128).i(quads).f(0).f(0).f(5).f(5);

    const NodeCommandReader::Result result = apply(w);
    EXPECT_TRUE(result.readToEnd);

    const std::string dump = dumpDisplayTree(*list.root());
    const std::string golden = std::string(TOLVAN_TEST_DATA_DIR) + "/command_tree.json";
    if (getenv("TOLVAN_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << dump;
    EXPECT_EQ(dump, readFile(golden));
}

TEST_F(ReaderFixture, CommandsStayAlignedAfterStringsAndShortForms)
{
    const int32_t text = create(7);
    const int32_t marker = create(0);
    const int32_t quads = create(11);
    const int32_t data = int32_t(list.createBitmapData(nullptr)->id);
    const int32_t filter = int32_t(list.createFilter(nullptr)->id);
    struct Case {
        const char* name;
        std::function<void(CommandWriter&)> write;
        size_t words; // the case's command, id included
    };
    const Case cases[] = {
        {"empty string", [&](CommandWriter& w) { w.command(151).i(text).i(10).str(""); }, 4},
        {"3-byte string", [&](CommandWriter& w) { w.command(151).i(text).i(10).str("abc"); }, 4},
        {"4-byte string takes a terminator word", [&](CommandWriter& w) { w.command(151).i(text).i(10).str("abcd"); }, 5},
        {"8-byte string", [&](CommandWriter& w) { w.command(151).i(text).i(10).str("abcdefgh"); }, 6},
        {"UTF-8 string", [&](CommandWriter& w) { w.command(151).i(text).i(10).str("你好"); }, 5},
        {"source kind -1 is 3 words", [&](CommandWriter& w) { w.command(166).i(data).i(-1); }, 3},
        {"source kind 0 is 4 words", [&](CommandWriter& w) { w.command(166).i(data).i(0).i(5); }, 4},
        {"quads with n = 0", [&](CommandWriter& w) { w.command(171).i(quads).i(data).i(0); }, 4},
        {"filter data of a glow", [&](CommandWriter& w) { w.command(174).i(filter).i(3).str("").str("").str(""); }, 6},
        {"text flow", [&](CommandWriter& w) {
             w.command(151).i(text).i(27).i(2).i(1).i(-1).i(-1).f(-1).f(-1).i(-1).i(-1).i(1).str("Serif").str("styled").i(0).str("plain");
         }, 4 + 1 + 7 + 2 + 2 + 1 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandWriter w;
        c.write(w);
        EXPECT_EQ(w.wordCount() - 2, c.words);
        w.command(101).i(marker).f(12.5f);
        // The buffer copied one byte off word alignment.
        const std::vector<uint8_t> bytes = w.bytes();
        std::vector<uint8_t> shifted(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
        node<DisplayNode>(marker).x = 0;
        const auto result = NodeCommandReader::apply(list, shifted.data() + 1, bytes.size());
        EXPECT_TRUE(result.readToEnd);
        EXPECT_EQ(result.commands, 2u);
        EXPECT_EQ(node<DisplayNode>(marker).x, 12.5f);
    }
    EXPECT_EQ(node<TextFieldNode>(text).elements.size(), 2u);
    EXPECT_EQ(node<TextFieldNode>(text).elements[0].style->family, "Serif");
    EXPECT_EQ(list.bitmapData(data)->sourceValue, 5);
}

TEST_F(ReaderFixture, CommandsToTheWrongKindOrNoObjectAreSkipped)
{
    const int32_t container = create(0);
    const int32_t a = create(8);
    const int32_t b = create(8);
    const int32_t bitmap = create(1);
    const int32_t filter = int32_t(list.createFilter(nullptr)->id);
    CommandWriter w;
    w.command(3).i(container).i(a).i(0).command(3).i(container).i(b).i(1);
    w.command(3).i(a).i(b).i(0);                           // a graphics node holds no children
    w.command(151).i(bitmap).i(10).str("not a text node"); // a text property to a bitmap
    w.command(156).i(container).f(0).f(0).f(5).f(5);       // a path command to a container
    w.command(101).i(4242).f(9);                           // no such node
    w.command(134).i(a).i(3).i(filter).i(9999).i(0);       // unknown filters are dropped
    w.command(5).i(container).i(1).command(4).i(container).i(0).i(1); // sorted: no swap
    w.command(124).i(bitmap).f(1).f(1).f(-1).f(5);                    // width -1: grid off
    w.command(101).i(a).f(3);
    ::testing::internal::CaptureStdout();
    w.command(901).i(bitmap).floats({17, 1});
    const auto result = apply(w);
    // The first payload word is printed as an integer: the float 17's bits.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: cmdbuffer mdIndex = 1099431936 error \n");
    EXPECT_TRUE(result.readToEnd);
    EXPECT_EQ(node<ContainerNode>(container).children, (std::vector<DisplayNode*>{list.node(a), list.node(b)}));
    EXPECT_EQ(node<DisplayNode>(a).filters.size(), 1u);
    EXPECT_FALSE(node<BitmapNode>(bitmap).gridEnabled);
    EXPECT_EQ(node<DisplayNode>(a).x, 3);
}

TEST_F(ReaderFixture, AnUnknownIdStopsTheReadButNotTheReleases)
{
    const int32_t a = create(0);
    testing::RecordingOwner owner;
    const int32_t dropped = create(0, &owner);
    list.setDeferringReleases(true);
    list.scriptObjectFinalized(DisplayList::ObjectKind::Node, dropped);
    EXPECT_NE(list.node(dropped), nullptr);

    CommandWriter w;
    w.command(101).i(a).f(1).command(999).i(a).command(102).i(a).f(2);
    ::testing::internal::CaptureStdout();
    const auto result = apply(w);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "undefined cmd id: 999 \n");
    EXPECT_FALSE(result.readToEnd);
    EXPECT_EQ(node<DisplayNode>(a).x, 1);
    EXPECT_EQ(node<DisplayNode>(a).y, 0);
    EXPECT_EQ(list.node(dropped), nullptr);
    EXPECT_FALSE(owner.released); // the script object is gone: nobody to tell
}

TEST_F(ReaderFixture, AFinalizedNodeLeavesTheTableAfterTheNextBuffer)
{
    list.setDeferringReleases(true);
    const int32_t stage = create(13);
    const int32_t child = create(9);
    const int32_t data = int32_t(list.createBitmapData(nullptr)->id);
    CommandWriter attach;
    attach.command(3).i(stage).i(child).i(0);
    apply(attach);

    list.scriptObjectFinalized(DisplayList::ObjectKind::Node, child);
    list.scriptObjectFinalized(DisplayList::ObjectKind::BitmapData, data);
    // Commands of the same frame may still name it.
    CommandWriter frame;
    frame.command(101).i(child).f(4);
    apply(frame);
    EXPECT_EQ(list.node(child), nullptr);
    EXPECT_EQ(list.bitmapData(data), nullptr);
    EXPECT_TRUE(node<ContainerNode>(stage).children.empty());
    EXPECT_EQ(list.pendingReleases(), 0u);

    // An empty buffer (word 1 = 2) only releases.
    const int32_t late = create(0);
    list.scriptObjectFinalized(DisplayList::ObjectKind::Node, late);
    apply(CommandWriter());
    EXPECT_EQ(list.node(late), nullptr);
}

TEST_F(ReaderFixture, TheWordCountIsClampedAndOverrunsStop)
{
    const int32_t a = create(0);
    const int32_t mesh = create(12);
    struct Case {
        const char* name;
        std::function<void(CommandWriter&)> write;
        uint32_t wordsInUse; // 0: as written
        size_t keepBytes;    // 0: all
        float wantX;
    };
    const Case cases[] = {
        {"word 1 past the buffer", [&](CommandWriter& w) { w.command(101).i(a).f(5); }, 1000000, 0, 5},
        {"a count past the end", [&](CommandWriter& w) { w.command(144).i(mesh).i(50).f(1).command(101).i(a).f(6); }, 0, 0, 0},
        {"a command cut by word 1", [&](CommandWriter& w) { w.command(101).i(a).f(7).command(125).i(a).f(1).f(0); }, 0, 0, 7},
        {"a string without its end", [&](CommandWriter& w) { w.command(151).i(a).i(10).i(0x41414141); }, 0, 0, 0},
        {"a negative count", [&](CommandWriter& w) { w.command(175).i(1).i(-3).command(101).i(a).f(8); }, 0, 0, 0},
        {"bytes cut inside a word", [&](CommandWriter& w) { w.command(101).i(a).f(9); }, 0, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node<DisplayNode>(a).x = 0;
        CommandWriter w;
        c.write(w);
        std::vector<uint8_t> bytes = w.bytes();
        if (c.wordsInUse)
            std::memcpy(bytes.data() + 4, &c.wordsInUse, 4);
        if (c.keepBytes)
            bytes.resize(c.keepBytes);
        NodeCommandReader::apply(list, bytes.data(), bytes.size());
        EXPECT_EQ(node<DisplayNode>(a).x, c.wantX);
    }
    EXPECT_TRUE(node<MeshNode>(mesh).positions.empty());
    NodeCommandReader::apply(list, nullptr, 0);
}

// Floats and ints a page sends that become sizes, counts and indexes: each is checked before
// it is converted or added to, so none lands as the wrong value (or undefined behaviour).
TEST_F(ReaderFixture, NumbersPastTheirRangeBecomeCheckedValues)
{
    struct Case {
        const char* name;
        std::function<void(int32_t particle, int32_t text, CommandWriter& w)> write;
        std::function<void(ParticleNode& particle, TextFieldNode& text)> check;
    };
    const Case cases[] = {
        {"a particle blend mode of 1e38",
         [](int32_t p, int32_t, CommandWriter& w) { w.command(901).i(p).floats({30, 1e38f, 10, 100, 3, 10, 35, 1}); },
         [](ParticleNode& p, TextFieldNode&) { EXPECT_EQ(p.blendMode, INT32_MAX); }},
        {"a particle blend mode of NaN",
         [](int32_t p, int32_t, CommandWriter& w) { w.command(901).i(p).floats({30, NAN, 10, 100, 3, 10, 35, 1}); },
         [](ParticleNode& p, TextFieldNode&) { EXPECT_EQ(p.blendMode, 0); }},
        {"a text scrolled to INT_MIN starts at its first line",
         [](int32_t, int32_t t, CommandWriter& w) {
             w.command(151).i(t).i(TextFieldNode::Text).str("a\nb\nc");
             w.command(151).i(t).i(TextFieldNode::FieldHeight).f(10);
             w.command(151).i(t).i(TextFieldNode::ScrollV).i(INT32_MIN);
         },
         [](ParticleNode&, TextFieldNode& t) {
             t.prepareTextDraw();
             ASSERT_FALSE(t.drawItems.empty());
             EXPECT_EQ(t.drawItems.front().piece.text, "a");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t particle = create(10), text = create(7);
        CommandWriter w;
        c.write(particle, text, w);
        apply(w);
        c.check(node<ParticleNode>(particle), node<TextFieldNode>(text));
    }
}

// Random and truncated buffers against a live scene: no crash, no hang, no leak (run under
// AddressSanitizer), and the tree stays a tree.
TEST_F(ReaderFixture, FuzzedBuffersNeverCrash)
{
    list.setDeferringReleases(true);
    std::mt19937 random(20261214);
    std::vector<int32_t> nodes;
    auto refill = [&] {
        for (int32_t type : {13, 0, 1, 7, 8, 9, 10, 11, 12, 0, 9})
            nodes.push_back(create(type));
        list.createBitmapData(nullptr);
        list.createFilter(nullptr);
    };
    refill();
    static const int32_t ids[] = {2, 3, 4, 5, 101, 102, 103, 104, 105, 106, 107, 108, 114, 115, 116, 117, 118, 124, 125, 126, 127, 128,
                                  131, 134, 135, 136, 137, 140, 142, 144, 145, 146, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157,
                                  158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 901, 903, 904};
    static const std::pair<int32_t, int> lengths[] = {
        {2, 3}, {3, 4}, {4, 4}, {5, 3}, {101, 3}, {102, 3}, {103, 3}, {104, 3}, {105, 3}, {106, 3}, {107, 3}, {108, 3},
        {114, 3}, {115, 3}, {116, 3}, {117, 3}, {118, 3}, {124, 6}, {125, 8}, {126, 3}, {127, 6}, {128, 6}, {131, 3},
        {135, 3}, {136, 6}, {137, 3}, {140, 2}, {142, 2}, {148, 2}, {149, 2}, {150, 3}, {152, 4}, {154, 2}, {155, 5},
        {156, 6}, {157, 8}, {158, 5}, {159, 6}, {160, 4}, {161, 4}, {162, 6}, {163, 8}, {164, 8}, {165, 2}, {167, 13},
        {168, 3}, {169, 3}, {170, 3}, {172, 2}, {903, 3}};
    auto word = [&]() -> uint32_t {
        switch (random() % 8) {
        case 0: return random();
        case 1: return uint32_t(int32_t(random() % 7) - 2);
        case 2: { float f = float(int32_t(random() % 2000) - 1000) / 7; uint32_t u; std::memcpy(&u, &f, 4); return u; }
        case 3: return 0x7FC00000; // NaN
        default: return random() % 40;
        }
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint32_t> words{0, 2};
        const int commands = int(random() % 12);
        for (int c = 0; c < commands; ++c) {
            const int32_t id = ids[random() % std::size(ids)];
            words.push_back(uint32_t(id));
            // Mostly the command's own length, so that reads go on past the first command.
            const auto known = std::find_if(std::begin(lengths), std::end(lengths), [&](auto& row) { return row.first == id; });
            const int length = known != std::end(lengths) && random() % 5 ? known->second - 1 : int(random() % 14);
            for (int k = 0; k < length; ++k)
                words.push_back(word());
        }
        words[1] = random() % 10 == 0 ? random() : uint32_t(words.size());
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        if (random() % 4 == 0)
            bytes.resize(random() % (bytes.size() + 1));
        NodeCommandReader::apply(list, bytes.data(), bytes.size());
        if (random() % 5 == 0 && !nodes.empty()) {
            const size_t pick = random() % nodes.size();
            list.scriptObjectFinalized(DisplayList::ObjectKind::Node, nodes[pick]);
            nodes.erase(nodes.begin() + long(pick));
        }
        list.frameCallbacks().run(float(random() % 40));
        // What the renderer will ask of every node.
        for (int32_t id : nodes) {
            DisplayNode* n = list.node(id);
            if (!n)
                continue;
            n->getBounds(true);
            n->getConcatenatedMatrix();
            if (n->kind == NodeKind::Text)
                static_cast<TextFieldNode*>(n)->prepareTextDraw();
            else if (n->kind == NodeKind::Bitmap)
                static_cast<BitmapNode*>(n)->updateScale9Quads();
            else if (n->kind == NodeKind::Mesh)
                static_cast<MeshNode*>(n)->updateMeshDrawRecord();
        }
        if (DisplayNode* root = list.root())
            dumpDisplayTree(*root);
        if (round % 500 == 499)
            refill();
    }
}

} // namespace
} // namespace tolvan
