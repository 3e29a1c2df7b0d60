// What a hostile page can send the display list, on headless GL: objects released under the
// nodes that use them, sizes no texture can have, masks up the tree, trees deeper than any
// stack, and a seeded fuzzer of the command buffer. Each case ends with a stop and a reload
// (the service goes with its script objects, a new one draws a frame), where freed memory
// would show under the sanitizers. What used to kill the process runs in a child process.

#include "runtime/graphics/nativerender/NativeRenderService.h"

#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/displaylist/RenderBufferRecord.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
// After the GL test support, whose `testing::Test` must not meet tolvan::testing.
#include "runtime/graphics/displaylist/tests/support/CommandWriter.h"
#include "runtime/graphics/nativerender/NativeBitmapData.h"
#include "runtime/graphics/nativerender/NativeFilter.h"
#include "runtime/graphics/nativerender/NativeRenderBuffer.h"
#include "runtime/graphics/nativerender/NrNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tolvan;
using tolvan::testing::CommandWriter;

namespace {

constexpr int kSize = 32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class NativeRenderHostileTest : public tolvan::test::HeadlessGLTest {
public:
    void SetUp() override
    {
        // Children run the test again from the start, with GL of their own.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->layoutFramebuffer(kSize, kSize);
        start();
    }
    void TearDown() override
    {
        service.reset();
        screen.reset();
        HeadlessGLTest::TearDown();
    }
    void start()
    {
        service = std::make_unique<NativeRenderService>(*screen);
        service->nrResize(kSize, kSize);
        service->nrInit();
    }
    DisplayList& list() { return service->displayList(); }
    void update(const CommandWriter& writer)
    {
        const std::vector<uint8_t> bytes = writer.bytes();
        service->nrUpdate(bytes.data(), bytes.size());
    }
    // The script objects are collected, the context stops, and the next one draws a frame.
    void stopAndReload(std::vector<NativeObject*>& scriptObjects)
    {
        for (NativeObject* object : scriptObjects)
            NativeObject::unref(object);
        scriptObjects.clear();
        service.reset();
        start();
        NrNode* stage = NrNode::create(13);
        service->nrRender();
        NativeObject::unref(stage);
        update(CommandWriter());
    }

    std::unique_ptr<GLContext> screen;
    std::unique_ptr<NativeRenderService> service;
};

// A node keeps a filter, a bitmap keeps its bitmap data, the screen keeps a render buffer as
// its target: each object is released while so used, its script object collected, and the
// context stops and reloads. The script side hears of each release at once, so no record ever
// calls a script object that is gone, and no collected script object names a later object.
TEST_F(NativeRenderHostileTest, ObjectsReleasedWhileInUseLetGoOfTheirScriptObjectsAtOnce)
{
    struct Case {
        const char* what;
        std::function<DisplayObjectHandle*(NrNode& stage, NrNode& child, CommandWriter& w)> use;
    };
    const Case cases[] = {
        {"filter listed by a node, then released (142)",
         [](NrNode&, NrNode& child, CommandWriter& w) -> DisplayObjectHandle* {
             NativeFilter* filter = NativeFilter::create();
             w.command(174).i(filter->nativeId()).i(1).str("").str("").str("");
             w.command(175).i(filter->nativeId()).floats({16, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
             w.command(134).i(child.nativeId()).i(1).i(filter->nativeId());
             w.command(142).i(filter->nativeId());
             return filter;
         }},
        {"bitmap data of a bitmap, then disposed (172)",
         [](NrNode&, NrNode& child, CommandWriter& w) -> DisplayObjectHandle* {
             NativeBitmapData* data = NativeBitmapData::create();
             w.command(166).i(data->nativeId()).i(0).i(7);
             w.command(168).i(child.nativeId()).i(data->nativeId());
             w.command(172).i(data->nativeId());
             return data;
         }},
        {"node masking its sibling, then released (140)",
         [](NrNode& stage, NrNode& child, CommandWriter& w) -> DisplayObjectHandle* {
             NrNode* mask = NrNode::create(0);
             w.command(3).i(stage.nativeId()).i(mask->nativeId()).i(1);
             w.command(131).i(child.nativeId()).i(mask->nativeId());
             w.command(140).i(mask->nativeId());
             return mask;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NativeObject*> objects;
        NrNode* stage = NrNode::create(13);
        NrNode* child = NrNode::create(1);
        objects = {stage, child};
        CommandWriter w;
        w.command(3).i(stage->nativeId()).i(child->nativeId()).i(0);
        DisplayObjectHandle* used = c.use(*stage, *child, w);
        objects.push_back(used);
        update(w);
        EXPECT_EQ(used->nativeId(), 0);
        service->nrRender();
        stopAndReload(objects);
    }
    // The screen's target released between frames: later frames draw to the screen.
    std::vector<NativeObject*> objects;
    NrNode* stage = NrNode::create(13);
    NativeRenderBuffer* target = NativeRenderBuffer::create();
    const int32_t targetId = target->nativeId();
    service->nrActiveBuffer(targetId, 8, 8);
    NativeObject::unref(target);
    update(CommandWriter());
    EXPECT_EQ(list().renderBuffer(targetId), nullptr);
    NrNode* clipped = NrNode::create(1);
    CommandWriter w;
    w.command(3).i(stage->nativeId()).i(clipped->nativeId()).i(0);
    w.command(103).i(clipped->nativeId()).f(30); // turned: clipped through the stencil
    w.command(127).i(clipped->nativeId()).f(0).f(0).f(4).f(4);
    update(w);
    service->nrRender();
    objects = {stage, clipped};
    stopAndReload(objects);
}

// Sizes a page can ask a render target for, directly or through a node's bounds. Each used to
// reach GL unchecked (an abort inside the driver, a conversion to INT_MIN, a 14-second frame);
// now each is a size the device can make, so each runs in a child that must end normally.
TEST_F(NativeRenderHostileTest, TargetSizesStayWithinTheDevice)
{
    struct Case {
        const char* what;
        float width, height;
        bool throughNode; // a filtered and cached node of that size, rather than nrActiveBuffer
    };
    const Case cases[] = {
        {"render buffer 1e8 x 3", 1e8f, 3, false},
        {"render buffer NaN x NaN", kNaN, kNaN, false},
        {"render buffer Infinity x -Infinity", kInfinity, -kInfinity, false},
        {"node 1e8 x 1e8 with a blur and cached", 1e8f, 1e8f, true},
        {"node 1e38 x 16384 with a blur and cached", 1e38f, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                const int32_t limit = service->renderer()->maxTextureSize();
                bool sound = true;
                if (!c.throughNode) {
                    NativeRenderBuffer* target = NativeRenderBuffer::create();
                    service->nrActiveBuffer(target->nativeId(), int64_t(std::isfinite(c.width) ? c.width : 0),
                                            int64_t(std::isfinite(c.height) ? c.height : 0));
                    const RenderBufferRecord* record = list().renderBuffer(target->nativeId());
                    sound = record && record->width >= 1 && record->width <= limit && record->height >= 1
                        && record->height <= limit;
                    service->nrActiveBuffer(0, 0, 0);
                } else {
                    NrNode* stage = NrNode::create(13);
                    NrNode* shape = NrNode::create(8);
                    NativeFilter* blur = NativeFilter::create();
                    CommandWriter w;
                    w.command(3).i(stage->nativeId()).i(shape->nativeId()).i(0);
                    w.command(152).i(shape->nativeId()).i(0xff0000).f(1);
                    w.command(156).i(shape->nativeId()).f(0).f(0).f(c.width).f(c.height);
                    w.command(174).i(blur->nativeId()).i(2).str("").str("").str("blur ");
                    w.command(175).i(blur->nativeId()).floats({2, 4, 0});
                    w.command(134).i(shape->nativeId()).i(1).i(blur->nativeId());
                    w.command(135).i(stage->nativeId()).i(1);
                    update(w);
                    service->nrRender();
                    service->nrRender();
                }
                std::vector<NativeObject*> none;
                stopAndReload(none);
                std::exit(sound ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A mask up the tree used to recurse without end in the first frame; a tree as deep as a
// script likes used to exhaust the stack in the walk and in the matrix chain. Each runs in a
// child that must draw, answer and end normally.
TEST_F(NativeRenderHostileTest, MasksUpTheTreeAndDeepTreesDrawAndEnd)
{
    struct Case {
        const char* what;
        std::function<void(NativeRenderHostileTest&)> run;
    };
    const Case cases[] = {
        {"child masked by the stage, rendered as the root and on its own",
         [](NativeRenderHostileTest& t) {
             NrNode* stage = NrNode::create(13);
             NrNode* parent = NrNode::create(0);
             NrNode* child = NrNode::create(8);
             CommandWriter w;
             w.command(3).i(stage->nativeId()).i(parent->nativeId()).i(0);
             w.command(3).i(parent->nativeId()).i(child->nativeId()).i(0);
             w.command(152).i(child->nativeId()).i(0xff).f(1);
             w.command(156).i(child->nativeId()).f(0).f(0).f(4).f(4);
             w.command(131).i(child->nativeId()).i(stage->nativeId());
             w.command(131).i(parent->nativeId()).i(stage->nativeId());
             t.update(w);
             t.service->nrRender();
             t.service->nrRenderDisplayObject(parent->nativeId(), 1, false, 0, 0, 0, 0);
         }},
        {"mask set first, its node moved under the mask afterwards",
         [](NativeRenderHostileTest& t) {
             NrNode* stage = NrNode::create(13);
             NrNode* holder = NrNode::create(0);
             NrNode* child = NrNode::create(8);
             CommandWriter w;
             w.command(3).i(stage->nativeId()).i(holder->nativeId()).i(0);
             w.command(3).i(stage->nativeId()).i(child->nativeId()).i(1);
             w.command(152).i(child->nativeId()).i(0xff).f(1);
             w.command(156).i(child->nativeId()).f(0).f(0).f(4).f(4);
             w.command(131).i(child->nativeId()).i(holder->nativeId());
             w.command(3).i(holder->nativeId()).i(child->nativeId()).i(0);
             t.update(w);
             t.service->nrRender();
         }},
        {"masks in a ring through the tree",
         [](NativeRenderHostileTest& t) {
             // p holds x; x is masked by m1, m1 holds y, y is masked by p.
             NrNode* stage = NrNode::create(13);
             NrNode* p = NrNode::create(0);
             NrNode* x = NrNode::create(0);
             NrNode* m1 = NrNode::create(0);
             NrNode* y = NrNode::create(8);
             CommandWriter w;
             w.command(3).i(stage->nativeId()).i(p->nativeId()).i(0);
             w.command(3).i(p->nativeId()).i(x->nativeId()).i(0);
             w.command(3).i(stage->nativeId()).i(m1->nativeId()).i(1);
             w.command(3).i(m1->nativeId()).i(y->nativeId()).i(0);
             w.command(152).i(y->nativeId()).i(0xff).f(1);
             w.command(156).i(y->nativeId()).f(0).f(0).f(4).f(4);
             w.command(131).i(x->nativeId()).i(m1->nativeId());
             w.command(131).i(y->nativeId()).i(p->nativeId());
             t.update(w);
             t.service->nrRender();
         }},
        {"a chain of 60,000 nested containers, built downward and upward",
         [](NativeRenderHostileTest& t) {
             NrNode* stage = NrNode::create(13);
             std::vector<NrNode*> chain;
             CommandWriter down;
             int32_t parent = stage->nativeId();
             for (int i = 0; i < 60000; ++i) {
                 chain.push_back(NrNode::create(0));
                 down.command(3).i(parent).i(chain.back()->nativeId()).i(0);
                 parent = chain.back()->nativeId();
             }
             t.update(down);
             t.service->nrRender();
             t.service->nrLocalToGlobal(parent, 1, 1);
             t.service->nrGlobalToLocal(parent, 1, 1);
             // Upward: each new container takes the chain built so far.
             CommandWriter up;
             int32_t top = NrNode::create(0)->nativeId();
             for (int i = 0; i < 60000; ++i) {
                 const int32_t holder = NrNode::create(0)->nativeId();
                 up.command(3).i(holder).i(top).i(0);
                 top = holder;
             }
             up.command(3).i(stage->nativeId()).i(top).i(0);
             t.update(up);
             t.service->nrRender();
             t.service->nrRenderDisplayObject(top, 1, false, 0, 0, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                c.run(*this);
                // The script objects stay with the stopped context: the reload must cope.
                std::vector<NativeObject*> none;
                stopAndReload(none);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Random well-formed buffers with hostile values: NaN, infinities, 1e38, stale and foreign
// ids, releases and collections mid-run, render buffers, masks that point up the tree. Seeded:
// every run sends the same buffers, and a failure names the seed and the round.
class CommandFuzzer {
public:
    CommandFuzzer(NativeRenderHostileTest& test, uint32_t seed) : t_(test), random_(seed) {}

    void round(int commands)
    {
        grow();
        CommandWriter w;
        for (int i = 0; i < commands; ++i)
            command(w);
        t_.update(w);
        collectSome();
        frameCalls();
    }
    // What a stop leaves: the script objects go with the context.
    std::vector<NativeObject*> take()
    {
        std::vector<NativeObject*> all;
        for (auto* list : {&nodes_, &filters_, &data_, &buffers_})
            for (DisplayObjectHandle* object : *list)
                all.push_back(object);
        nodes_.clear(), filters_.clear(), data_.clear(), buffers_.clear();
        return all;
    }

private:
    int32_t number(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }
    bool chance(int percent) { return number(0, 99) < percent; }
    float hostile()
    {
        static const float values[] = {kNaN, kInfinity, -kInfinity, 1e38f, -1e38f, 9.3e18f, 1e8f, 65536, 16384,
                                       -1, 0, 0.5f, 1, 3, 255};
        if (chance(45))
            return values[number(0, int32_t(std::size(values)) - 1)];
        return std::uniform_real_distribution<float>(-300, 300)(random_);
    }
    int32_t hostileInt()
    {
        static const int32_t values[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 2, 3, 4, 27, 28, 1 << 20};
        return chance(50) ? values[number(0, int32_t(std::size(values)) - 1)] : number(-10, 40);
    }
    // A live id of the list, a released one, another kind's, or none at all.
    int32_t idFrom(const std::vector<DisplayObjectHandle*>& live, const std::vector<int32_t>& stale)
    {
        const int kind = number(0, 9);
        if (kind < 6 && !live.empty())
            return live[size_t(number(0, int32_t(live.size()) - 1))]->nativeId();
        if (kind < 8 && !stale.empty())
            return stale[size_t(number(0, int32_t(stale.size()) - 1))];
        if (kind == 8)
            return anyId();
        return hostileInt();
    }
    int32_t node() { return idFrom(nodes_, staleNodes_); }
    int32_t filter() { return idFrom(filters_, staleOthers_); }
    int32_t data() { return idFrom(data_, staleOthers_); }
    int32_t anyId() { return number(0, 40); }
    // An ancestor of a live node now and then: masks that point up the tree.
    int32_t ancestorOrNode(int32_t of)
    {
        if (DisplayNode* found = t_.list().node(of); found && found->parent && chance(50))
            return int32_t(found->parent->id);
        return t_.list().root() && chance(20) ? int32_t(t_.list().root()->id) : node();
    }
    void floats(CommandWriter& w, int count)
    {
        for (int i = 0; i < count; ++i)
            w.f(hostile());
    }

    void grow()
    {
        static const int32_t types[] = {13, 0, 0, 1, 1, 7, 8, 9, 10, 11, 12};
        for (int i = number(1, 4); i > 0; --i)
            nodes_.push_back(NrNode::create(types[number(0, int32_t(std::size(types)) - 1)]));
        if (chance(40))
            filters_.push_back(NativeFilter::create());
        if (chance(40))
            data_.push_back(NativeBitmapData::create());
        if (chance(30))
            buffers_.push_back(NativeRenderBuffer::create());
    }
    // Script objects collected between buffers: released after the next one.
    void collectSome()
    {
        for (auto* list : {&nodes_, &filters_, &data_, &buffers_}) {
            if (list->size() > 2 && chance(35)) {
                const size_t at = size_t(number(0, int32_t(list->size()) - 1));
                (list == &nodes_ ? staleNodes_ : staleOthers_).push_back((*list)[at]->nativeId());
                NativeObject::unref((*list)[at]);
                list->erase(list->begin() + std::ptrdiff_t(at));
            }
        }
    }
    void frameCalls()
    {
        NativeRenderService& s = *t_.service;
        if (!buffers_.empty() && chance(40)) {
            // A size past the device's is made at the device's largest, a slow allocation:
            // the fuzzer asks for one now and then (the size tests ask for each on purpose).
            const int64_t sizes[] = {0, -5, 1, 8, 300, INT32_MAX, int64_t(1) << 40};
            auto size = [&] { return sizes[number(0, chance(5) ? 6 : 4)]; };
            s.nrActiveBuffer(buffers_[size_t(number(0, int32_t(buffers_.size()) - 1))]->nativeId(), size(), size());
        }
        s.nrUpdateCallbackList(hostile());
        s.nrRender();
        if (chance(30))
            s.nrRenderDisplayObject(node(), hostile(), chance(50), hostile(), hostile(), 0, 0);
        if (chance(30))
            s.nrRenderDisplayObject2(node(), hostile(), hostile(), false);
        s.nrActiveBuffer(0, 0, 0);
        s.nrLocalToGlobal(node(), hostile(), hostile());
        s.nrGlobalToLocal(node(), hostile(), hostile());
        s.nrGetTextWidth(node());
        s.nrGetTextHeight(node());
        s.nrGetTextFieldWidth(node());
        if (chance(10))
            s.nrResize(hostile(), hostile());
        if (chance(10))
            s.nrResize(kSize, kSize);
    }

    void command(CommandWriter& w)
    {
        switch (number(0, 29)) {
        case 0: w.command(3).i(node()).i(node()).i(hostileInt()); break;
        case 1: w.command(2).i(node()).i(node()); break;
        case 2: w.command(number(0, 1) ? 4 : 5).i(node()).i(hostileInt()).i(hostileInt()); break;
        case 3: {
            static const int32_t setters[] = {101, 102, 103, 104, 105, 106, 107, 108, 114, 115, 116, 117};
            w.command(setters[number(0, 11)]).i(node()).f(hostile());
            break;
        }
        case 4: w.command(number(0, 1) ? 118 : 135).i(node()).i(number(0, 2)); break;
        case 5: w.command(124).i(node()); floats(w, 4); break;
        case 6: w.command(125).i(node()); floats(w, 6); break;
        case 7: w.command(126).i(node()).i(hostileInt()); break;
        case 8: w.command(number(127, 128)).i(node()); floats(w, 4); break;
        case 9: {
            const int32_t masked = node();
            w.command(131).i(masked).i(chance(20) ? -1 : ancestorOrNode(masked));
            break;
        }
        case 10: {
            const int32_t n = number(0, 3);
            w.command(134).i(node()).i(n);
            for (int32_t i = 0; i < n; ++i)
                w.i(filter());
            break;
        }
        case 11: w.command(136).i(filter()); floats(w, 4); break;
        case 12: w.command(number(0, 3) ? 140 : (number(0, 1) ? 142 : 172)).i(number(0, 1) ? node() : filter()); break;
        case 13: {
            const int32_t n = number(0, 12);
            w.command(number(144, 146)).i(node()).i(n);
            floats(w, n);
            break;
        }
        case 14: w.command(number(148, 149)).i(node()); break;
        case 15: w.command(150).i(node()).i(hostileInt()); break;
        case 16: {
            const int32_t index = number(0, 30);
            w.command(151).i(node()).i(index);
            if (index == 7 || index == 10) {
                w.str(chance(50) ? "word wrap text 中文字符 over lines\nand more" : "");
            } else if (index == 27) {
                w.i(2).i(1).i(hostileInt()).i(-1).f(hostile()).f(hostile()).i(1).i(-1).i(1).str("").str("styled");
                w.i(0).str("plain\r\ntext");
            } else {
                chance(50) ? w.f(hostile()) : w.i(hostileInt());
            }
            break;
        }
        case 17: w.command(152).i(node()).i(hostileInt()).f(hostile()); break;
        case 18: {
            const int32_t n = number(0, 3);
            w.command(153).i(node()).i(number(0, 1)).i(n);
            floats(w, 6);
            for (int32_t i = 0; i < n; ++i)
                w.f(hostile()).i(hostileInt());
            break;
        }
        case 19: w.command(chance(50) ? 154 : 165).i(node()); break;
        case 20: w.command(155).i(node()).i(hostileInt()).i(hostileInt()).f(hostile()); break;
        case 21: {
            static const int32_t draws[][2] = {{156, 4}, {157, 6}, {158, 3}, {159, 4}, {160, 2}, {161, 2}, {162, 4}, {163, 6}};
            const auto& d = draws[number(0, 7)];
            w.command(d[0]).i(node());
            floats(w, d[1]);
            break;
        }
        case 22: w.command(164).i(node()); floats(w, 5); w.i(number(0, 1)); break;
        case 23: {
            const int32_t kind = number(-1, 3);
            w.command(166).i(data()).i(kind);
            if (kind >= 0)
                w.i(kind == 1 && !buffers_.empty() ? buffers_[0]->nativeId() : hostileInt());
            break;
        }
        case 24: w.command(167).i(node()); floats(w, 10); w.i(number(0, 1)); break;
        case 25: w.command(number(168, 170)).i(node()).i(chance(20) ? 0 : data()); break;
        case 26: {
            const int32_t n = number(0, 3);
            w.command(171).i(node()).i(chance(20) ? 0 : data()).i(n);
            floats(w, 10 * n);
            break;
        }
        case 27: {
            const int32_t type = chance(80) ? number(1, 4) : hostileInt();
            w.command(174).i(filter()).i(type);
            if (type == 4)
                w.str("attribute vec2 aVertexPosition; uniform vec2 projectionVector; void main() { gl_Position = "
                      "vec4(aVertexPosition / projectionVector, 0.0, 1.0); }")
                    .str("precision mediump float; uniform vec4 tint; void main() { gl_FragColor = tint; }")
                    .str("tint ");
            else
                w.str("").str("").str(type == 2 ? "blur " : "");
            break;
        }
        case 28: {
            if (chance(50)) {
                const int32_t k = number(0, 4);
                w.command(173).i(filter()).i(hostileInt()).i(k);
                floats(w, k);
            } else {
                const int32_t n = number(0, 6);
                w.command(175).i(filter()).i(n);
                floats(w, n);
            }
            break;
        }
        default: {
            const int32_t n = 2 * number(0, 4);
            const int32_t id = number(0, 2) == 0 ? 903 : (number(0, 1) ? 901 : 904);
            w.command(id).i(node());
            if (id == 903) {
                w.i(number(0, 1));
            } else {
                w.i(n);
                for (int32_t i = 0; i < n; i += 2)
                    w.f(chance(70) ? float(number(0, 36)) : hostile()).f(hostile());
            }
            break;
        }
        }
    }

    NativeRenderHostileTest& t_;
    std::mt19937 random_;
    std::vector<DisplayObjectHandle*> nodes_, filters_, data_, buffers_;
    std::vector<int32_t> staleNodes_, staleOthers_;
};

TEST_F(NativeRenderHostileTest, FuzzedCommandBuffersNeverHurtTheProcess)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        CommandFuzzer fuzzer(*this, seed);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
            fuzzer.round(80);
        }
        std::vector<NativeObject*> left = fuzzer.take();
        stopAndReload(left);
    }
}

} // namespace
