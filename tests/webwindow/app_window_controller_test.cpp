#include "../service/service_fixture.h"
#include "../webapp/shown_controller.h"
#include "shared/window_fit.h"
#include "webapp/web_app_page.h"
#include "webapp/web_app_view.h"
#include "webwindow/app_window_controller.h"

#include <QFileInfo>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

namespace vandril::test {
namespace {

using webwindow::AppWindowController;

class AppWindowControllerTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        controller = makeController();
        // Nothing listens there: the window shows its overlay, which is all
        // these tests look at besides the window itself.
        shown = std::make_unique<ShownController>(*controller, QUrl(QStringLiteral("http://127.0.0.1:9")));
        pageClock.holdPauses = true;
        windows = std::make_unique<AppWindowController>(environment());
    }

    AppWindowController::Environment environment()
    {
        AppWindowController::Environment env;
        env.profileFolder = home.file(QStringLiteral("Data/WebProfile"));
        env.openURL = [this](const QUrl& url) { opened.append(url); };
        env.downloads.folder = home.file(QStringLiteral("Downloads"));
        env.clock = &pageClock;
        return env;
    }

    void TearDown() override
    {
        // Taken down in reverse order of building: shown was built on a reference to controller,
        // and the window on shown's service. The profile folder is settled last, once the views
        // using it are gone.
        windows.reset();
        shown.reset();
        controller.reset();
        settleProfileFolder(home.file(QStringLiteral("Data/WebProfile")));
    }

    FakeClock pageClock;
    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<ShownController> shown;
    std::unique_ptr<AppWindowController> windows;
    QList<QUrl> opened;
};

// The size the window opens at: its own, as far as the screen has room.
QSize openingSize()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QSize(AppWindowController::kWidth, AppWindowController::kHeight)
        .boundedTo(available.marginsRemoved(app::kAssumedFrame).size());
}

TEST_F(AppWindowControllerTest, OneWindowReusedAndBroughtForward)
{
    QWidget* window = windows->show(shown->service());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vandril"));
    EXPECT_EQ(window->size(), openingSize());
    EXPECT_EQ(window->minimumSize(), QSize(720, 480));
    EXPECT_TRUE(window->isVisible());

    window->resize(900, 600);
    window->showMinimized();
    EXPECT_EQ(windows->show(shown->service()), window);
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window->size(), QSize(900, 600));
}

// The test screen (800 x 600) is smaller than the window would like: it
// opens smaller, title bar and all inside the screen's free area.
TEST_F(AppWindowControllerTest, TheWindowFitsTheScreenItOpensOn)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.height(), AppWindowController::kHeight + app::kAssumedFrame.top());
    QWidget* window = windows->show(shown->service());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(available.contains(window->geometry().marginsAdded(app::kAssumedFrame)))
        << window->geometry().y() << " " << window->geometry().height();
    EXPECT_LE(window->width(), AppWindowController::kWidth);
    EXPECT_GE(window->geometry().top(), available.top() + app::kAssumedFrame.top());
}

// On Plasma's Wayland session the toolkit takes the whole screen for free,
// and only the desktop's shell knows of the panel along its bottom.
TEST_F(AppWindowControllerTest, TheWindowFitsWhatTheDesktopSaysItsPanelsLeaveFree)
{
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    const QRect free = whole.adjusted(0, 0, 0, -44);
    AppWindowController::Environment env = environment();
    QList<QString> askedAbout;
    env.freeArea = [&](const QScreen& screen) {
        askedAbout.append(screen.name());
        return free;
    };
    windows = std::make_unique<AppWindowController>(env);
    QWidget* window = windows->show(shown->service());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(askedAbout, QList<QString>({QGuiApplication::primaryScreen()->name()}));
    EXPECT_TRUE(free.contains(window->geometry().marginsAdded(app::kAssumedFrame)))
        << window->geometry().y() << " " << window->geometry().height();
    EXPECT_EQ(window->height(), free.height() - app::kAssumedFrame.top() - app::kAssumedFrame.bottom());
}

TEST_F(AppWindowControllerTest, ClosingDropsTheWindowAndItsRendererOnTheNextTurn)
{
    auto* first = static_cast<webapp::WebAppView*>(windows->show(shown->service()));
    first->loadState().giveUp();
    ASSERT_TRUE(waitUntil([&] { return first->page().renderProcessPid() > 0; }, std::chrono::seconds(20)));
    const qint64 renderer = first->page().renderProcessPid();
    QPointer<QWidget> closed(first);
    first->close();
    // The page is asked first; with nothing to lose it agrees at once.
    ASSERT_TRUE(waitUntil([&] { return windows->window() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    // The renderer process goes with its page.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(renderer)); },
                          std::chrono::seconds(10)));

    auto* second = static_cast<webapp::WebAppView*>(windows->show(shown->service()));
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(second->loadState().unreachable());
    EXPECT_EQ(second->size(), openingSize());
}

TEST_F(AppWindowControllerTest, QuittingClosesTheWindowFirst)
{
    int quits = 0;
    // No window: nothing to ask.
    windows->closeThenQuit([&] { ++quits; });
    // Checked without waiting: with no window the callback has to run before closeThenQuit()
    // returns.
    EXPECT_EQ(quits, 1);

    auto* window = static_cast<webapp::WebAppView*>(windows->show(shown->service()));
    window->loadState().giveUp();
    ASSERT_TRUE(waitUntil([&] { return window->page().renderProcessPid() > 0; }, std::chrono::seconds(20)));
    windows->closeThenQuit([&] { ++quits; });
    // Here the callback waits for the page to agree, so the event loop must run. The window has to
    // be gone by the time it is called.
    ASSERT_TRUE(waitUntil([&] { return quits == 2; }));
    EXPECT_EQ(windows->window(), nullptr);
}

} // namespace
} // namespace vandril::test
