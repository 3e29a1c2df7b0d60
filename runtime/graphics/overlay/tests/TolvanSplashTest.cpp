#include "runtime/core/ScreenMetrics.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/overlay/LogoImage.h"
#include "runtime/graphics/overlay/TolvanSplash.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace tolvan;
using tolvan::test::readPixel;
using tolvan::test::Rgba;

namespace {

constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

class TolvanSplashTest : public tolvan::test::HeadlessGLTest {
protected:
    void SetUp() override
    {
        HeadlessGLTest::SetUp();
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        layout(200, 100);
    }
    void TearDown() override
    {
        screen.reset();
        HeadlessGLTest::TearDown();
    }

    void layout(int width, int height)
    {
        screenMetrics().setDevicePixelRatio(1);
        screenMetrics().setWindowSize(width, height);
        screen->makeContextCurrent();
        screen->layoutFramebuffer(width, height);
    }
    // The game's frame: the whole screen green.
    void gameFrame()
    {
        screen->makeContextCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, screen->getDefaultFramebuffer());
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    }
    // Draws one frame of `step` seconds over the game's and answers the pixel at (x, y).
    Rgba frameAt(TolvanSplash& splash, float step, int x, int y)
    {
        gameFrame();
        splash.drawSplash(*screen, step);
        return readPixel(x, y);
    }

    std::unique_ptr<GLContext> screen;
};

// The logo's middle is white ink, so its red channel is the splash's alpha times 255.
constexpr int kMiddleX = 100, kMiddleY = 50;

TEST_F(TolvanSplashTest, FadesInHoldsAndFadesOutOnceTheGameDraws)
{
    TolvanSplash splash(TolvanSplash::kShowAtStart);
    struct Moment {
        float step;      // the frame's time step
        bool startFade;  // the game drew before this frame
        int red;         // the middle's red channel (alpha of white ink), -1: the game's green
    };
    // Clock after each step: 0.5, 1.5, 1.75, 2.25 (the game drew), 2.75, 3.25 (alpha 0),
    // then the splash has ended.
    const Moment moments[] = {{0.5f, false, 128}, {1.0f, false, 255}, {0.25f, false, 255}, {0.5f, true, 255},
                              {0.5f, false, 128}, {0.5f, false, 0},   {0.5f, false, -1}};
    for (const Moment& m : moments) {
        if (m.startFade)
            splash.startFadeOut();
        const Rgba middle = frameAt(splash, m.step, kMiddleX, kMiddleY);
        SCOPED_TRACE(splash.clock());
        if (m.red < 0) {
            EXPECT_EQ(middle, kGreen);
            EXPECT_FALSE(splash.active());
            continue;
        }
        EXPECT_NEAR(middle[0], m.red, 2);
        EXPECT_NEAR(middle[3], m.red, 2);
        // Around the logo the game's drawing is cleared away while the splash shows.
        EXPECT_EQ(readPixel(2, 2), kClear);
    }
    // Ended without bit 1: its objects go.
    EXPECT_FALSE(splash.hasGLObjects());
}

TEST_F(TolvanSplashTest, AGameThatDrawsNothingGetsItsScreenBackAfterTheHold)
{
    TolvanSplash splash(TolvanSplash::kShowAtStart);
    for (int i = 0; i < 3; ++i)
        frameAt(splash, 0.5f, kMiddleX, kMiddleY);
    EXPECT_EQ(frameAt(splash, 0.5f, kMiddleX, kMiddleY)[0], 255) << "held at 2 s";
    EXPECT_FALSE(splash.fadeOutStarted());
    // No drawing reached the runtime: past the hold it fades out by itself over one second.
    EXPECT_NEAR(frameAt(splash, 0.5f, kMiddleX, kMiddleY)[0], 128, 2);
    EXPECT_TRUE(splash.fadeOutStarted());
    EXPECT_TRUE(splash.drawSplash(*screen, 0.5f));
    EXPECT_FALSE(splash.drawSplash(*screen, 0.5f));
    EXPECT_EQ(frameAt(splash, 0.5f, 2, 2), kGreen);
}

TEST_F(TolvanSplashTest, OptionZeroDrawsAndMakesNothing)
{
    TolvanSplash splash(0);
    gameFrame();
    EXPECT_FALSE(splash.drawSplash(*screen, 0.5f));
    EXPECT_FALSE(splash.hasGLObjects());
    EXPECT_EQ(readPixel(kMiddleX, kMiddleY), kGreen);
}

TEST_F(TolvanSplashTest, BitOneShowsTheLogoInTheCornerAfterAResumeWithoutClearing)
{
    TolvanSplash splash(TolvanSplash::kKeepAndShowOnResume);
    EXPECT_EQ(frameAt(splash, 0.5f, kMiddleX, kMiddleY), kGreen);
    splash.pause();
    splash.resume();
    // The logo's lower-left corner sits on the screen's; its badge edge is 4 pixels in.
    const Rgba corner = frameAt(splash, 0.25f, 20, 10);
    EXPECT_NE(corner, kGreen);
    EXPECT_EQ(corner[3], 255);
    EXPECT_EQ(readPixel(kMiddleX + 90, kMiddleY + 40), kGreen) << "the game's frame stays";
    EXPECT_EQ(splash.quadX(), -1.0f);
    EXPECT_EQ(splash.quadY(), -1.0f);
    for (int i = 0; i < 4; ++i)
        splash.drawSplash(*screen, 0.25f);
    EXPECT_FALSE(splash.active());
    EXPECT_EQ(frameAt(splash, 0.25f, 20, 10), kGreen);
    EXPECT_TRUE(splash.hasGLObjects()) << "bit 1 keeps the objects";
    splash.release();
}

TEST_F(TolvanSplashTest, LogoIsThirtyPercentOfTheShorterSideWide)
{
    struct Case {
        int width, height;
        float quadWidth, quadHeight;
    };
    const float aspect = float(LogoImage::kHeight) / float(LogoImage::kWidth);
    const Case cases[] = {{750, 1334, 0.6f, 0.6f * aspect * 750 / 1334},
                          {200, 100, 0.3f, 0.3f * aspect * 2}};
    for (const Case& c : cases) {
        layout(c.width, c.height);
        TolvanSplash splash(TolvanSplash::kShowAtStart);
        splash.drawSplash(*screen, 0);
        EXPECT_FLOAT_EQ(splash.quadWidth(), c.quadWidth) << c.width;
        EXPECT_FLOAT_EQ(splash.quadHeight(), c.quadHeight) << c.width;
        EXPECT_FLOAT_EQ(splash.quadX(), -c.quadWidth / 2);
        splash.release();
    }
}

TEST_F(TolvanSplashTest, TheGameStateIsAsTheGameLeftIt)
{
    TolvanSplash splash(TolvanSplash::kShowAtStart);
    screen->makeContextCurrent();
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glViewport(3, 4, 50, 60);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClearColor(0.5f, 0, 0, 1);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_TRUE, 12, reinterpret_cast<void*>(4));
    splash.drawSplash(*screen, 1.5f);
    // The scissor box did not stop the splash.
    EXPECT_EQ(readPixel(kMiddleX, kMiddleY)[0], 255);

    GLint value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(GLuint(value), buffer);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{3, 4, 50, 60}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear[0], 0.5f);
    GLint size = 0, stride = 0, normalized = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(normalized, GL_TRUE);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    splash.release();
}

} // namespace
