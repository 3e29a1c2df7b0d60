// The scope that keeps the runtime's GL context apart from the host's.

#include "runtime/bootstrap/GLContextScope.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GLContextBase.h"
#include "runtime/graphics/gl/tests/support/HeadlessGL.h"

#include <memory>

namespace tolvan {
namespace {

// Checks that GLContextScope swaps two current contexts, the host's outside and the runtime's
// inside. Entering puts back the context the runtime last had current, and exiting saves it and
// restores the host's. The first test pairs enter and exit by hand, while the second lets an Entry
// object do it by its lifetime.
class GLContextScopeTest : public test::HeadlessGLTest {};

TEST_F(GLContextScopeTest, ContextScopeRestoresTheHostsContext)
{
    GLPlatform* platform = GLPlatform::current();
    auto host = platform->createContext(nullptr);
    ASSERT_NE(host, nullptr);
    host->makeCurrent();

    GLContextScope scope;
    scope.enter();
    // The host's context is put aside even when there is nothing to replace it.
    EXPECT_EQ(platform->currentContext(), nullptr); // the runtime had no context yet
    auto screen = std::make_unique<GLContext>();
    scope.exit();
    EXPECT_EQ(platform->currentContext().get(), host->handle());

    scope.enter();
    EXPECT_EQ(platform->currentContext().get(), screen->platformContext()->handle());
    GLContextBase offscreen(screen.get());
    // The scope must remember whichever context was current at exit, not the screen's in
    // particular.
    offscreen.makeContextCurrent();
    scope.exit();
    EXPECT_EQ(platform->currentContext().get(), host->handle());
    scope.enter();
    EXPECT_EQ(platform->currentContext().get(), offscreen.platformContext()->handle());
    screen->makeContextCurrent();
    scope.exit();
    scope.enter();
    // The context that enter made current is destroyed before exit, which has to cope with that.
    screen.reset();
    scope.exit();
}

TEST_F(GLContextScopeTest, AnEntryLeavesTheHostsContextCurrentAtItsEnd)
{
    GLPlatform* platform = GLPlatform::current();
    auto host = platform->createContext(nullptr);
    ASSERT_NE(host, nullptr);
    host->makeCurrent();
    GLContextScope scope;
    // Declared outside the blocks, so that the context outlives the first Entry and the second can
    // find it again.
    std::unique_ptr<GLContext> screen;
    {
        const GLContextScope::Entry inside(scope);
        screen = std::make_unique<GLContext>();
        EXPECT_EQ(platform->currentContext().get(), screen->platformContext()->handle());
    }
    // The Entry's destructor has already switched back at the closing brace.
    EXPECT_EQ(platform->currentContext().get(), host->handle());
    {
        const GLContextScope::Entry inside(scope);
        EXPECT_EQ(platform->currentContext().get(), screen->platformContext()->handle());
        screen.reset();
    }
}

} // namespace
} // namespace tolvan
