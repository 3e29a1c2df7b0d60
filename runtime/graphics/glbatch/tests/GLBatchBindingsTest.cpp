// The GLBatch and BatchObject script classes in a real JavaScriptCore context over headless GL:
// batch objects in groups, context registration checked by class, getParameter answering batch
// objects, the direct buffer bind, the queries that answer without GL, and buffers handed over
// in every shape.

#include "runtime/graphics/glbatch/BatchObject.h"
#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/glbatch/tests/support/BatchTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tolvan;
using testing::ElementsAre;

namespace {

class GLBatchBindingsTest : public tolvan::test::BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        if (HasFatalFailure())
            return;
        run("var batch = new tolvan_native.GLBatch();"
            "var gl = tolvan_native.WebGLRenderingContext.create(true);"
            "var canvas = tolvan_native.CanvasRenderingContext2D.create(false);"
            "var glId = batch.getContextBatchId(gl, true);"
            "function words(list) { return new Uint32Array(list); }");
        newLogLines();
    }
};

TEST_F(GLBatchBindingsTest, BatchObjectsComeInGroupsAndFreeTheirIdsWhenTheyGo)
{
    EXPECT_EQ(runString("var made = batch.nativeCreateBatchObj(3);"
                        "[made.length, made[1], made[3], made[5], made[0] instanceof tolvan_native.BatchObject].join()"),
              "6,1,2,3,true");
    EXPECT_EQ(runString("batch.nativeCreateBatchObj(0).length + ',' + batch.nativeCreateBatchObj(-2).length"), "0,0");
    EXPECT_EQ(runString("try { new tolvan_native.BatchObject(); 'made' } catch (e) { String(e) }"),
              "TypeError: function is not a constructor");
    // The last reference to an object (its wrapper's, once collected) frees its id.
    std::vector<BatchObject*> made = batch->createObjects(2);
    ASSERT_EQ(made.size(), 2u);
    const uint32_t id = uint32_t(made[0]->id);
    NativeObject::unref(made[0]);
    EXPECT_EQ(batch->object(id), nullptr);
    EXPECT_EQ(batch->object(uint32_t(made[1]->id)), made[1]);
    NativeObject::unref(made[1]);
}

// However many a script asks for, the page keeps at most kMaxObjects alive: a request past it
// throws, makes nothing, and leaves the batch as it was. (Ten million once took 1.9 GB.)
TEST_F(GLBatchBindingsTest, BatchObjectsPastTheCapAreRefusedWithAnError)
{
    const std::string cap = std::to_string(GLBatch::kMaxObjects);
    const struct {
        std::string request;
        std::string answer;
    } cases[] = {
        {cap + " + 1", "refused"},
        {"2147483647", "refused"},
        {"3", "6"},
    };
    // Asserted row by row: without the cap the second row would exhaust the memory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_EQ(runString("try { String(batch.nativeCreateBatchObj(" + c.request + ").length) }"
                            " catch (e) { e instanceof Error && /nativeCreateBatchObj/.test(e.message) ? 'refused' : String(e) }"),
                  c.answer);
    }
    EXPECT_EQ(runString("batch.nativeCreateBatchObj(1)[1]"), "4");
}

// The cap holds for all the page's batches together, and a stop gives back the room its
// scripts' objects took. (Eight batches once held 2,097,152 objects and 796 MB.)
TEST_F(GLBatchBindingsTest, TheCapCountsEveryBatchOfThePage)
{
    std::vector<BatchObject*> held = batch->createObjects(int32_t(GLBatch::kMaxObjects) - 3);
    ASSERT_EQ(held.size(), GLBatch::kMaxObjects - 3);
    const std::string make = "function make(b, n) { try { return String(b.nativeCreateBatchObj(n).length) }"
                             " catch (e) { return /nativeCreateBatchObj/.test(e.message) ? 'refused' : String(e) } }";
    run(make + "var other = new tolvan_native.GLBatch();");
    EXPECT_EQ(runString("[make(batch, 1), make(other, 3), make(other, 2), make(new tolvan_native.GLBatch(), 1),"
                        " make(batch, 1)].join()"),
              "2,refused,4,refused,refused");
    // The next page starts with the room the stopped one's scripts held.
    engine->destroy();
    engine = std::make_unique<ScriptEngine>(host);
    engine->createGlobalContext();
    context = engine->globalContext();
    run(make + "var next = new tolvan_native.GLBatch();");
    EXPECT_EQ(runString("[make(next, 3), make(next, 1)].join()"), "6,refused");
    for (BatchObject* object : held)
        NativeObject::unref(object);
    EXPECT_EQ(runString("make(next, 50)"), "100");
}

TEST_F(GLBatchBindingsTest, RegistrationChecksTheContextsClassAndKeepsOneId)
{
    EXPECT_EQ(runString("[glId, batch.getContextBatchId(gl, true), batch.getContextBatchId(canvas, true),"
                        " batch.getContextBatchId({}, false), batch.getContextBatchId(gl, false),"
                        " batch.getContextBatchId(canvas, false)].join()"),
              "1,1,0,0,0,2");
    EXPECT_THAT(newLogLines(), ElementsAre("ERROR:glbatch: getContextBatchId takes a WebGLRenderingContext",
                                           "ERROR:glbatch: getContextBatchId takes a CanvasRenderingContext2D",
                                           "ERROR:glbatch: getContextBatchId takes a CanvasRenderingContext2D"));
}

TEST_F(GLBatchBindingsTest, GetParameterAnswersBoundObjectsAsTheirBatchObjects)
{
    // Create a buffer (90) and a texture (95) in the stream, bind both (3, 6).
    run("var made = batch.nativeCreateBatchObj(2), buffer = made[0], texture = made[2];"
        "batch.nativeFlushCmd(words([4001, glId, 90, made[1], 95, made[3], 3, 0x8892, made[1], 6, 0x0DE1, made[3]]), 12);");
    EXPECT_EQ(runString("[batch.getParameter(0x8894) === buffer, batch.getParameter(0x8069) === texture,"
                        " batch.getParameter(0x8B8D) === null, batch.getParameter(0x0D33) > 0].join()"),
              "true,true,true,true");
    // Bound to an object no batch object stands for: null.
    run("gl.bindTexture(0x0DE1, gl.createTexture());");
    EXPECT_EQ(runString("String(batch.getParameter(0x8069))"), "null");
    // No WebGL context selected: nothing to ask.
    run("batch.nativeFlushCmd(words([4001, batch.getContextBatchId(canvas, false)]), 2);");
    EXPECT_EQ(runString("String(batch.getParameter(0x8894))"), "undefined");
    EXPECT_THAT(newLogLines(), testing::IsEmpty());
}

TEST_F(GLBatchBindingsTest, BuffersAreReadInEveryShapeTheScriptHandsOver)
{
    // Select, clear colour red, clear: as words, as bytes at an offset, as an ArrayBuffer.
    run("var red = [4001, glId, 13, 0x3f800000, 0, 0, 0x3f800000, 12, 0x4000];"
        "function px() { var a = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, a); return a.join(); }"
        "function black() { batch.nativeFlushCmd(words([4001, glId, 13, 0, 0, 0, 0x3f800000, 12, 0x4000]), 9); }");
    const char* const forms[] = {
        "batch.nativeFlushCmd(words(red), 9)",
        "batch.nativeFlushCmd(words(red).buffer, 9)",
        "var bytes = new Uint8Array(37); bytes.set(new Uint8Array(words(red).buffer), 1);"
        "batch.nativeFlushCmd(new Uint8Array(bytes.buffer, 1, 36), 9)",
    };
    for (const char* form : forms) {
        run("black();");
        run(form);
        EXPECT_EQ(runString("px()"), "255,0,0,255") << form;
    }
    run("black(); batch.nativeFlushCmd(red, 9); batch.nativeFlushCmd('words', 9);");
    EXPECT_EQ(runString("px()"), "0,0,0,255");
    EXPECT_THAT(newLogLines(), testing::IsEmpty());
}

TEST_F(GLBatchBindingsTest, DirectCallsAnswerWithoutALiveTargetOrObject)
{
    run("var objects = batch.nativeCreateBatchObj(2), buffer = objects[0], shader = objects[2];"
        "batch.nativeFlushCmd(words([4001, glId, 90, objects[1], 94, objects[3], 0x8B31]), 7);"
        "batch.bindBuffer(glId, 0x8892, buffer);");
    EXPECT_EQ(runString("[batch.isBuffer(buffer), batch.isTexture(buffer), batch.isShader(shader),"
                        " JSON.stringify(batch.getShaderSource(shader)), typeof batch.getAttachedShaders(shader),"
                        " typeof batch.getUniform(shader, 0), batch.getAttribLocation(shader, 'a'),"
                        " batch.getActiveAttrib(shader, 0)].join()"),
              "true,false,true,\"\",undefined,undefined,-1,");
    run("batch.bindBuffer(7, 0x8892, buffer);");
    EXPECT_THAT(newLogLines(), ElementsAre("ERROR:get context failed: context lost"));
    // A 2D target has no WebGL context for the queries.
    run("batch.nativeFlushCmd(words([4001, batch.getContextBatchId(canvas, false)]), 2);");
    EXPECT_EQ(runString("[batch.isBuffer(buffer), batch.getAttribLocation(buffer, 'a'),"
                        " typeof batch.getActiveUniform(buffer, 0), JSON.stringify(batch.getShaderInfoLog(shader))].join()"),
              "false,-1,undefined,\"\"");
}

} // namespace
