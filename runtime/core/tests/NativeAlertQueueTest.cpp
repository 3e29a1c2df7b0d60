/*
 * Checks against real GTK windows that native alerts appear one at a time, in the order asked for.
 * A case asks for alerts, runs the main thread's pending work so that the queue can act, and then
 * compares the dialogs on screen with the pending count. The cases that show alerts skip
 * themselves where there is no display.
 */
#include "platform/MainThread.h"
#include "runtime/core/NativeAlertQueue.h"
#include "tools/testing/GtkTesting.h"

#include <gtkmm.h>
#include <gtest/gtest.h>

using namespace tolvan;

namespace {

// The message dialogs on screen, in the order GTK lists its top-level windows.
std::vector<std::string> visibleAlertTexts()
{
    std::vector<std::string> texts;
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
        if (dialog && dialog->get_visible())
            texts.push_back(dialog->property_text().get_value());
    }
    return texts;
}

} // namespace

TEST(NativeAlertQueue, ShowsOneAlertAtATimeInOrder)
{
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    showAlert("first");
    showAlert("second");
    MainThread::runPending();
    EXPECT_EQ(visibleAlertTexts(), std::vector<std::string> {"first"});
    // The alert on screen counts too: one shown and one waiting make 2.
    EXPECT_EQ(pendingAlertCount(), 2u);

    pressAlertButton();
    MainThread::runPending();
    EXPECT_EQ(visibleAlertTexts(), std::vector<std::string> {"second"});

    pressAlertButton();
    MainThread::runPending();
    EXPECT_TRUE(visibleAlertTexts().empty());
    EXPECT_EQ(pendingAlertCount(), 0u);
}

TEST(NativeAlertQueue, StoppingClosesTheAlertAndDropsTheRest)
{
    if (!test::initGtk())
        GTEST_SKIP() << "no display";
    showAlert("a");
    showAlert("b");
    showAlert("c");
    // Dismissed before the pending work has run, so the run that follows must not show an alert
    // asked for earlier.
    dismissAlerts();
    MainThread::runPending();
    EXPECT_TRUE(visibleAlertTexts().empty());
    EXPECT_EQ(pendingAlertCount(), 0u);
    // Dismissing empties the queue but leaves it usable.
    showAlert("after");
    MainThread::runPending();
    EXPECT_EQ(visibleAlertTexts(), std::vector<std::string> {"after"});
    dismissAlerts();
}

TEST(NativeAlertQueue, CancelTitleHasAFallback)
{
    EXPECT_FALSE(localizedCancelTitle("Cancel").empty());
}
