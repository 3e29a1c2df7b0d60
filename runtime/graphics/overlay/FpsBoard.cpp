#include "runtime/graphics/overlay/FpsBoard.h"

#include "base/RuntimeOptions.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/graphics/gl/GLContextBase.h"

#include <cmath>
#include <cstdio>

namespace tolvan {
namespace {

constexpr const char* kRuntimeVersion = "1.0.1";
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr float kLabelAlpha = 0.25f;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kOrange = 0xFF8000;

std::unique_ptr<FpsBoard>& board()
{
    static std::unique_ptr<FpsBoard> instance;
    return instance;
}

bool& gameStartedFlag()
{
    static bool sent = false;
    return sent;
}

// Line height, text size and panel width in points for a view `height` points high.
struct PanelSizes {
    float lineHeight, textSize, width;
};

PanelSizes panelSizes(float height)
{
    if (height > 449)
        return {15, 12, 150};
    const float line = std::floor(height / 30);
    return {line, line * 0.75f, line * 10};
}

std::string versionText()
{
    const auto framework = RuntimeOptions::findOptionValue("tolvan.frameworkVersion");
    return framework ? "[" + std::string(kRuntimeVersion) + "][" + *framework + "]" : "[" + std::string(kRuntimeVersion) + "]";
}

} // namespace

void FpsBoard::initWithEnabled(bool enabled, float viewWidth, float viewHeight, float scale)
{
    if (enabled)
        board() = std::make_unique<FpsBoard>(viewWidth, viewHeight, scale);
}

FpsBoard* FpsBoard::instance() { return board().get(); }

void FpsBoard::destroy() { board().reset(); }

bool FpsBoard::gameStartedSent() { return gameStartedFlag(); }

void FpsBoard::resetGameStartedForTesting() { gameStartedFlag() = false; }

void FpsBoard::update(const FrameFigures& figures)
{
    if (figures.gameFps >= 1 && !gameStartedFlag()) {
        gameStartedFlag() = true;
        callNativeInterface("@tolvanGameStarted", std::to_string(figures.nativeFps));
    }
    if (FpsBoard* panel = instance()) {
        panel->updateFPS(figures.nativeFps, figures.gameFps, figures.drawCalls);
        panel->log_.update(figures.elapsed);
    }
}

bool FpsBoard::draw(GLContextBase& screen)
{
    FpsBoard* panel = instance();
    if (!panel)
        return false;
    panel->drawLabels(screen);
    return true;
}

void FpsBoard::onNativeRenderInitialized()
{
    if (FpsBoard* panel = instance())
        panel->setBackgroundColor(kGreen, kLabelAlpha);
}

void FpsBoard::sendFpsLog(const std::string& text, int type)
{
    if (!text.empty() && instance())
        instance()->log_.sendLog(text, type);
}

FpsBoard::FpsBoard(float viewWidth, float viewHeight, float scale)
    : lineHeight_(panelSizes(viewHeight).lineHeight), textSize_(panelSizes(viewHeight).textSize),
      width_(panelSizes(viewHeight).width), scale_(scale > 0 ? scale : 1),
      fpsLabel_(kRed, kLabelAlpha, textSize_, lineHeight_), versionLabel_(kRed, kLabelAlpha, textSize_, lineHeight_),
      log_(viewWidth, viewHeight, textSize_, lineHeight_, 3 * lineHeight_, RuntimeOptions::getIntOption("tolvan.fpsLogTime", 30))
{
    fpsLabel_.setFrame({0, 0, width_, 2 * lineHeight_});
    fpsLabel_.setLines({{"FPS: 0", kWhite}, {"Draw: 0", kWhite}});
    versionLabel_.setFrame({0, 2 * lineHeight_, width_, lineHeight_});
    versionLabel_.setLines({{versionText(), kWhite}});
}

FpsBoard::~FpsBoard()
{
    // The labels' textures go with the screen context when none is current.
    fpsLabel_.release();
    versionLabel_.release();
    log_.label().release();
}

void FpsBoard::updateFPS(int32_t nativeFps, int32_t gameFps, int32_t drawCalls)
{
    if (nativeFps == nativeFps_ && gameFps == jsFps_ && drawCalls == drawCalls_)
        return;
    char first[64];
    if (nativeFps >= 0)
        snprintf(first, sizeof first, "FPS: %d / %d", nativeFps, gameFps);
    else
        snprintf(first, sizeof first, "FPS: %d", gameFps);
    const uint32_t colour = nativeFps >= 58 ? kWhite : gameFps < nativeFps ? kYellow : kOrange;
    fpsLabel_.setLines({{first, colour}, {"Draw: " + std::to_string(drawCalls), colour}});
    nativeFps_ = nativeFps;
    jsFps_ = gameFps;
    drawCalls_ = drawCalls;
}

void FpsBoard::setBackgroundColor(uint32_t rgb, float alpha)
{
    fpsLabel_.setBackground(rgb, alpha);
    versionLabel_.setBackground(rgb, alpha);
}

void FpsBoard::drawLabels(GLContextBase& screen)
{
    screen.makeContextCurrent();
    if (!quad_.build("FPSBoard"))
        return;
    for (OverlayLabel* label : {&fpsLabel_, &versionLabel_, &log_.label()})
        label->draw(screen, scale_, quad_);
}

} // namespace tolvan
