// The reader of the GL batch stream over real GL: how commands are measured (strings, the
// draw-image count, rejected opcodes), ids, and buffers that are too short for their count or
// their last command; then random buffers, which must never be read past their end.

#include "runtime/graphics/glbatch/BatchRunner.h"
#include "runtime/graphics/glbatch/BatchObject.h"
#include "runtime/graphics/glbatch/BatchTarget.h"
#include "runtime/graphics/glbatch/GLBatch.h"
#include "runtime/graphics/glbatch/tests/support/BatchTesting.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/graphics/webgl/WebGLShader.h"

#include <epoxy/gl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tolvan;
using tolvan::test::Rgba;
using tolvan::test::Words;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

namespace op = batch;
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr uint32_t kArrayBuffer = 0x8892;

class BatchRunnerTest : public tolvan::test::BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        if (HasFatalFailure())
            return;
        // Ids 1 to 3: a program, a buffer and a texture.
        for (BatchObject* object : batch->createObjects(3))
            objects.push_back(object);
        runWords(select(webglId)
                     .op(op::webgl::createProgram, {1})
                     .op(op::webgl::createBuffer, {2})
                     .op(op::webgl::createTexture, {3})
                     .clearTo(0, 0, 0));
        newLogLines();
    }
    void TearDown() override
    {
        for (BatchObject* object : objects)
            NativeObject::unref(object);
        BatchTest::TearDown();
    }

    static Words select(uint32_t id) { return Words().op(op::control::selectTarget, {id}); }

    std::vector<BatchObject*> objects;
};

struct DecodeCase {
    const char* name;
    Words words;
    int64_t count; // -1: all the words
    std::vector<std::string> log;
    Rgba pixel; // the screen after the batch
};

// Each case but the last ends with a clear to red only a correctly measured stream reaches.
TEST_F(BatchRunnerTest, MeasuresEveryCommandAndStopsWhereTheBatchEnds)
{
    const Words red = Words().clearTo(1, 0, 0);
    auto then = [&](Words words) {
        words.words.insert(words.words.end(), red.words.begin(), red.words.end());
        return words;
    };
    auto bindName = [&](const std::string& name) {
        return then(select(webglId).op(op::webgl::bindAttribLocation, {1, 0}).text(name));
    };
    auto drawImage = [&](uint32_t n, uint32_t opcode = op::canvas::nativeDrawImage, uint32_t source = 99) {
        Words words = select(canvasId).op(opcode, {n, source});
        words.words.resize(words.words.size() + n - 1, 0);
        return then(words.op(op::control::selectTarget, {webglId}));
    };
    const Words complete = then(select(webglId));
    const DecodeCase cases[] = {
        {"a string of 0 bytes takes 1 word", bindName(""), -1, {}, kRed},
        {"a string of 3 bytes takes 1 word", bindName("abc"), -1, {}, kRed},
        {"a string of 4 bytes takes 2 words", bindName("abcd"), -1, {}, kRed},
        {"a draw-image count of 4 skips six words and draws nothing", drawImage(4), -1, {}, kRed},
        {"a draw-image count of 3 reaches the canvas without an image", drawImage(3), -1,
         {"ERROR:nativeDrawImage: image is null"}, kRed},
        {"a canvas named by a WebGL target draws as a missing image",
         drawImage(3, op::canvas::nativeDrawCanvas, webglId), -1, {"ERROR:nativeDrawImage: image is null"}, kRed},
        {"finish ends the batch", then(select(webglId).op(37)), -1, {"DEBUG:glbatch unknown command: 37"}, kBlack},
        {"a rejected canvas opcode ends the batch", then(select(canvasId).op(3016)), -1,
         {"DEBUG:glbatch unknown command: 3016"}, kBlack},
        {"an opcode outside the ranges ends the batch", then(select(webglId).op(2000)), -1,
         {"DEBUG:glbatch unknown command: 2000"}, kBlack},
        {"an attachment to id 0 is a lost object, and the batch goes on",
         then(select(webglId).op(op::webgl::framebufferTexture2D, {0x8D40, 0x8CE0, 0x0DE1, 0, 0})), -1,
         {"ERROR:glbatch: batch object is lost"}, kRed},
        {"a texture id bound as a buffer is a lost WebGL object",
         then(select(webglId).op(op::webgl::bindBuffer, {kArrayBuffer, 3})), -1,
         {"ERROR:glbatch: webgl object is lost"}, kRed},
        {"deleting a program's id as a texture is skipped silently",
         then(select(webglId).op(op::webgl::deleteTexture, {1}).op(op::webgl::deleteTexture, {77})), -1, {}, kRed},
        {"a count past the buffer is cut to it", complete, int64_t(complete.words.size()) + 100,
         {"ERROR:glbatch: " + std::to_string(complete.words.size() + 100) + " words asked of a buffer of "
          + std::to_string(complete.words.size()) + " words"},
         kRed},
        {"a command cut by the count ends the batch", complete, int64_t(complete.words.size()) - 1,
         {"ERROR:glbatch: command 12 at word 7 runs past the end of the batch (8 words)"}, kBlack},
        {"a string without its NUL in the batch ends the batch",
         select(webglId).op(op::webgl::bindAttribLocation, {1, 0}).text("abcd"), 5,
         {"ERROR:glbatch: command 98 at word 2 runs past the end of the batch (5 words)"}, kBlack},
        {"a draw-image count past the batch ends the batch", select(canvasId).op(op::canvas::nativeDrawImage, {1000}),
         -1, {"ERROR:glbatch: command 3027 at word 2 runs past the end of the batch (4 words)"}, kBlack},
        {"selecting a target that is not registered drops the rest", then(select(40)), -1,
         {"ERROR:glbatch: gl context is lost"}, kBlack},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        runWords(select(webglId).clearTo(0, 0, 0));
        newLogLines();
        runWords(c.words, c.count);
        EXPECT_THAT(newLogLines(), ElementsAreArray(c.log));
        EXPECT_EQ(screenPixel(0, 0), c.pixel);
    }
}

TEST_F(BatchRunnerTest, IdZeroBindsNothingAndUseProgramOfAnotherKindUsesNone)
{
    // Shaders 4 and 5 built into program 1.
    for (BatchObject* object : batch->createObjects(2))
        objects.push_back(object);
    runWords(select(webglId).op(op::webgl::createShader, {4, 0x8B31}).op(op::webgl::createShader, {5, 0x8B30}));
    webgl->shaderSource(objects[3]->objectAs<WebGLShader>(BatchObject::Shader), "void main() { gl_Position = vec4(0.0); }");
    webgl->shaderSource(objects[4]->objectAs<WebGLShader>(BatchObject::Shader),
                        "void main() { gl_FragColor = vec4(1.0); }");
    runWords(select(webglId)
                 .op(op::webgl::compileShader, {4})
                 .op(op::webgl::compileShader, {5})
                 .op(op::webgl::attachShader, {1, 4})
                 .op(op::webgl::attachShader, {1, 5})
                 .op(op::webgl::linkProgram, {1})
                 .op(op::webgl::useProgram, {1})
                 .op(op::webgl::bindTexture, {0x0DE1, 3}));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_NE(texture, 0);
    EXPECT_NE(webgl->currentProgram(), nullptr);

    runWords(select(webglId).op(op::webgl::bindTexture, {0x0DE1, 0}).op(op::webgl::useProgram, {2}));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(texture, 0);
    EXPECT_EQ(webgl->currentProgram(), nullptr);
    EXPECT_THAT(newLogLines(), testing::IsEmpty());
}

TEST_F(BatchRunnerTest, TheTargetPersistsUntilItsContextGoes)
{
    // A batch without a selection runs on the target selected last.
    runWords(Words().clearTo(1, 0, 0));
    EXPECT_EQ(screenPixel(0, 0), kRed);

    WebGLRenderingContext* other = WebGLRenderingContext::create(false);
    const auto id = uint32_t(batch->registerContext(other, nullptr));
    EXPECT_EQ(batch->registerContext(other, nullptr), int32_t(id)) << "registered once";
    runWords(select(id));
    NativeObject::unref(other);
    EXPECT_EQ(batch->currentTarget, nullptr);
    EXPECT_EQ(batch->target(id), nullptr);
    newLogLines();
    runWords(Words().clearTo(0, 0, 1));
    runWords(Words(), 0);
    EXPECT_THAT(newLogLines(), ElementsAreArray({"ERROR:glbatch: gl context is lost", "ERROR:glbatch: gl context is lost"}));
    EXPECT_EQ(screenPixel(0, 0), kRed);
}

TEST_F(BatchRunnerTest, AContextRegisteredWithAnotherBatchLeavesNoIdBehind)
{
    GLBatch* second = GLBatch::create();
    const int32_t id = second->registerContext(nullptr, canvas);
    EXPECT_GT(id, 0);
    EXPECT_EQ(batch->target(canvasId), nullptr);
    runWords(select(canvasId));
    EXPECT_EQ(batch->currentTarget, nullptr);
    NativeObject::unref(second); // the canvas keeps it until the canvas goes
    EXPECT_EQ(second->target(uint32_t(id))->canvas, canvas);
}

const batch::CommandShape* shapeOf(uint32_t code)
{
    if (code >= batch::webgl::kFirst && code <= batch::webgl::kLast)
        return &batch::webgl::kShapes[code - batch::webgl::kFirst];
    if (code >= batch::canvas::kFirst && code <= batch::canvas::kLast)
        return &batch::canvas::kShapes[code - batch::canvas::kFirst];
    if (code >= batch::control::kFirst && code <= batch::control::kLast)
        return &batch::control::kShapes[code - batch::control::kFirst];
    return nullptr;
}

// Random words, mostly well-formed commands with small arguments, cut at random places. None
// may be read past its end (AddressSanitizer watches), and the batch must work afterwards.
TEST_F(BatchRunnerTest, RandomBuffersAreReadWithinTheirEnd)
{
    std::vector<uint32_t> opcodes;
    auto add = [&](const batch::CommandShape* shapes, uint32_t first, uint32_t last) {
        for (uint32_t code = first; code <= last; ++code)
            if (shapes[code - first].words)
                opcodes.push_back(code);
    };
    add(batch::webgl::kShapes, batch::webgl::kFirst, batch::webgl::kLast);
    add(batch::canvas::kShapes, batch::canvas::kFirst, batch::canvas::kLast);
    opcodes.insert(opcodes.end(), {4001, 4001, 4001, 4002, 4003});
    for (BatchObject* object : batch->createObjects(8))
        objects.push_back(object);

    std::mt19937 random(19);
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    for (int round = 0; round < 400; ++round) {
        // Mostly a registered target (the WebGL or the 2D context), sometimes none.
        auto targetId = [&] { return below(8) == 0 ? below(4) * 3 : 1 + below(2); };
        std::vector<uint32_t> words {4001, targetId()};
        const size_t target = 1 + below(120);
        while (words.size() < target) {
            const uint32_t code = below(10) == 0 ? uint32_t(random()) : opcodes[below(uint32_t(opcodes.size()))];
            words.push_back(code);
            if (code == 4001) {
                words.push_back(targetId());
                continue;
            }
            // Mostly the command's own length (a string of up to 11 bytes, a draw-image count
            // of 1 to 9), sometimes any length.
            const batch::CommandShape* shape = shapeOf(code);
            size_t arguments = below(12);
            if (shape && below(5) != 0) {
                arguments = shape->words - 1;
                if (shape->tail == batch::Tail::Draw) {
                    words.push_back(1 + below(9));
                    arguments = words.back();
                }
            }
            for (size_t i = 0; i < arguments; ++i)
                words.push_back(below(8) == 0 ? uint32_t(random()) : below(40));
            if (shape && shape->tail == batch::Tail::String) {
                const uint32_t length = below(12);
                words.insert(words.end(), length / 4, 0x61626364u);
                words.push_back(length % 4 ? 0x61626364u & ((1u << (8 * (length % 4))) - 1) : 0);
            }
        }
        // The reader gets its own copy of exactly this size, so any read past it is caught.
        const size_t size = below(4) == 0 ? below(uint32_t(words.size()) + 1) : words.size();
        auto exact = std::make_unique<uint32_t[]>(size);
        std::copy_n(words.begin(), size, exact.get());
        const int64_t count = below(5) == 0 ? int64_t(below(uint32_t(size) + 8)) : int64_t(size);
        runBatchCommands(*batch, {exact.get(), size}, count);
    }
    newLogLines();
    runWords(select(webglId).op(op::webgl::bindFramebuffer, {0x8D40, 0}).op(op::webgl::viewport, {0, 0, 16, 16})
                 .op(op::webgl::disable, {0x0C11}).op(op::webgl::colorMask, {1, 1, 1, 1}).clearTo(1, 0, 0));
    EXPECT_EQ(screenPixel(0, 0), kRed);
}

} // namespace
