/*
 * Checks the life of the log window: when it appears, that it is reused while open, and what
 * remains after closing. The controller does its work on a later turn of the event loop, so the
 * tests call turn() after show() or close() before they look at the outcome.
 */
#include "app/log_viewer_window_controller.h"

#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace vandril;
using namespace vandril::app;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

class LogWindowTest : public ::testing::Test {
protected:
    // Members are initialised in order, so the preferences and the counter must stand before the
    // controller that is given them.
    MemoryPreferences preferences;
    int built = 0;
    LogViewerWindowController controller{[this] {
                                             ++built;
                                             return new QLabel(u"content %1"_s.arg(built));
                                         },
                                         preferences};

    static void turn() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(LogWindowTest, ShowsOnTheNextTurnAndNeverTwice)
{
    controller.show();
    EXPECT_EQ(controller.window(), nullptr);
    turn();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Vandril Logs"_s);
    EXPECT_EQ(window->minimumSize(), QSize(620, 360));
    EXPECT_EQ(window->size(), QSize(900, 560));

    controller.show();
    turn();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(built, 1);
}

TEST_F(LogWindowTest, ShowRestoresAMinimisedWindow)
{
    controller.show();
    turn();
    QWidget* window = controller.window();
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window->isMinimized());
    controller.show();
    turn();
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(LogWindowTest, ClosingDropsTheWindowAndTheNextShowBuildsAfresh)
{
    controller.show();
    turn();
    // Becomes null when the widget is deleted, which tells deletion apart from the controller
    // merely letting go of it.
    QPointer<QWidget> first = controller.window();
    first->close();
    EXPECT_EQ(controller.window(), first.data());
    turn();
    EXPECT_EQ(controller.window(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));

    controller.show();
    turn();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(built, 2);
}

TEST_F(LogWindowTest, TheFrameComesBackAfterClosing)
{
    controller.show();
    turn();
    // Above the minimum of 620 by 360 and unlike the default of 900 by 560, so finding this size
    // again shows that it was restored.
    controller.window()->resize(700, 420);
    turn();
    controller.window()->close();
    turn();
    EXPECT_FALSE(preferences.value(QString(LogViewerWindowController::frameKey)).toByteArray().isEmpty());

    controller.show();
    turn();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_EQ(controller.window()->size(), QSize(700, 420));
}
