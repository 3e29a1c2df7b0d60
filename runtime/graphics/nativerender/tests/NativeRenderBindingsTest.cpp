// The display list's script classes in a real JavaScriptCore context over a live service on
// headless GL: each object's id is read-only data of its wrapper, whoever made it, and 0 once the object is gone.

#include "runtime/core/ScriptRegistry.h"
#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/graphics/nativerender/NativeRenderBindings.h"
#include "runtime/graphics/nativerender/NrNode.h"
#include "runtime/graphics/nativerender/tests/support/LiveRenderService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tolvan;

namespace {

class NativeRenderBindingsTest : public test::ScriptTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(live.start());
        test::ScriptTest::SetUp();
        JSObjectRef native = JSValueToObject(context, run("var native = {}; native"), nullptr);
        for (const ScriptRegistration& row : nativeRenderScriptRegistrations())
            registerScriptClass(context, *row.scriptClass, native);
    }
    void TearDown() override
    {
        // The display list goes first, while the wrappers it tells are still there.
        live.service.reset();
        test::ScriptTest::TearDown();
    }
    // The id the native side uses for the script object `expression`.
    int32_t nativeIdOf(const std::string& expression)
    {
        auto* handle = dynamic_cast<DisplayObjectHandle*>(privateNativeObject(context, run(expression)));
        return handle ? handle->nativeId() : -1;
    }

    test::LiveRenderService live;
};

TEST_F(NativeRenderBindingsTest, IdsAreReadOnlyDataOfEveryWrapperAndZeroOnceGone)
{
    run("var made = [new native.NrNode(0), new native.NrNode(13), new native.NativeBitmapData(),"
        "            new native.NativeFilter(), new native.NativeRenderBuffer(), new native.NrNode(99)];");
    // A node made natively gets its wrapper when it is first handed to a script.
    NrNode* natively = NrNode::create(1);
    setNamedProperty(context, global(), "handed", toJsObject(context, natively));
    NativeObject::unref(natively);
    run("made.push(handed);");
    const int count = int(runNumber("made.length"));

    const auto ids = [&] {
        std::vector<int32_t> read;
        for (int i = 0; i < count; ++i)
            read.push_back(int32_t(runNumber("made[" + std::to_string(i) + "].nativeId")));
        return read;
    };
    const std::vector<int32_t> before = ids();
    for (int i = 0; i < count; ++i) {
        const std::string object = "made[" + std::to_string(i) + "]";
        EXPECT_EQ(before[size_t(i)], nativeIdOf(object)) << object;
        // An unknown node type makes no node: its id is 0, as the native side has it.
        EXPECT_EQ(before[size_t(i)] > 0, i != 5) << object;
    }
    EXPECT_TRUE(runBool("made.every(function (o) {"
                        "  var d = Object.getOwnPropertyDescriptor(o, 'nativeId');"
                        "  return d && 'value' in d && !d.writable; })"));

    // Assignment moves neither the id, in either mode, nor the one the native side uses.
    run("made.forEach(function (o) { o.nativeId = 12345; });");
    EXPECT_EQ(runNumber("(function () { 'use strict'; var refused = 0;"
                        "  made.forEach(function (o) {"
                        "    try { o.nativeId = 1; } catch (e) { refused += e instanceof TypeError; } });"
                        "  return refused; })()"),
              count);
    EXPECT_EQ(ids(), before);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(nativeIdOf("made[" + std::to_string(i) + "]"), before[size_t(i)]);
    // Methods still reach their object.
    EXPECT_TRUE(runBool("typeof made[3].setFilterData === 'function' && made[3].setFilterData('a', 'b', 'c') === undefined"));

    // Once the renderer stops, every object is gone: each wrapper reads 0, as the native side
    // has it, and stays read-only.
    live.service.reset();
    EXPECT_EQ(runString("made.map(function (o) { o.nativeId = 5; return o.nativeId; }).join()"),
              "0,0,0,0,0,0,0");
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(nativeIdOf("made[" + std::to_string(i) + "]"), 0);
}

} // namespace
