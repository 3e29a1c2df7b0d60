#pragma once
// A stage of the native render service on headless GL for the renderer's own tests: a log in a
// home of the test's own, a screen context of the stage's size, the service on it and the
// stage's root container; torn down service first. Header only.

#include "base/FileHelpers.h"
#include "base/RuntimeLog.h"
#include "runtime/graphics/displaylist/ContainerNode.h"
#include "runtime/graphics/displaylist/DisplayList.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"
#include "runtime/graphics/nativerender/NativeRenderService.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvan::test {

class NativeRenderStageTest : public HeadlessGLTest {
protected:
    // Call from SetUp: the stage of `width` x `height`, its images from `images`.
    void startStage(int width, int height, ImagePixelsLoader images = {})
    {
        HeadlessGLTest::SetUp();
        makeDirectories(home.file("log"));
        setupLogFile(home.path() + "/", false, "true");
        screen = std::make_unique<GLContext>();
        ASSERT_TRUE(screen->valid());
        screen->layoutFramebuffer(width, height);
        service = std::make_unique<NativeRenderService>(*screen, std::move(images));
        service->nrResize(width, height);
        service->nrInit();
        root = static_cast<ContainerNode*>(service->displayList().createNode(13, nullptr));
    }
    void TearDown() override
    {
        service.reset();
        screen.reset();
        disableLogFile();
        HeadlessGLTest::TearDown();
    }

    TempHome home;
    std::unique_ptr<GLContext> screen;
    std::unique_ptr<NativeRenderService> service;
    ContainerNode* root = nullptr;
};

} // namespace tolvan::test
