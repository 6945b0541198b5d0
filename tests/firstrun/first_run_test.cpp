/*
 * Follows the first-run greeting from the wait for the server to the sheet on the window, and
 * checks what the sheet says, what ends it and when it is not shown. make() builds a
 * FirstRunController whose callbacks use the fixture's preferences and attach the sheet to
 * `window`; serverAnswers() decides what the wait will find; present() runs the wait and returns
 * the sheet or null. make() has to come before present(), which uses the controller it creates. A
 * few tests leave the controller out and call the sheet's own functions directly.
 */
#include "../service/service_fixture.h"
#include "firstrun/first_run_controller.h"
#include "firstrun/first_run_sheet.h"
#include "firstrun/first_run_view.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace vandril::test {
namespace {

using firstrun::FirstRunController;
// The callbacks in make() and the tests share this key, so a test can set, read or clear what the
// controller goes by.
const QString firstRunCompleted = QStringLiteral("vandril.firstRunCompleted");

// Holds the window the sheet is attached to and counts what its buttons report back. The server's
// answers and the preferences come from ServiceFixture, and the greeting itself is not created
// until a test calls make().
class FirstRunTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        controller = makeController();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        // A sheet appears only on a window that is shown, so this is the normal case; the tests
        // for a hidden, minimised or closed window change it themselves.
        window->show();
    }

    void TearDown() override
    {
        // The greeting goes first, while the window and the service controller it was used with
        // still exist. The sheet is a child of the window and goes with it.
        firstRun.reset();
        window.reset();
        controller.reset();
    }

    // May be called again within a test. The new controller remembers nothing of the old one, as
    // in a newly started process, while the preferences and the marker file carry over.
    void make(bool withLogs = true, QString sessionMarker = {})
    {
        firstrun::FirstRunEnvironment env;
        env.sessionMarker = std::move(sessionMarker);
        // A setting that was never written counts as not completed.
        env.isCompleted = [this] { return preferences.boolean(firstRunCompleted).value_or(false); };
        // Returns whether the setting could be saved. When it returns false, the controller has to
        // remember the greeting through the session marker instead.
        env.markCompleted = [this] {
            preferences.setValue(firstRunCompleted, true);
            return preferences.lastWriteError().isEmpty();
        };
        // As the window process shows it, the answers going back to the tray.
        env.showSheet = [this, withLogs](bool serverReady) {
            // This runs when the wait is over. `trayShown` is read only then, while `withLogs` was
            // copied when make() was called.
            firstrun::FirstRunSheetContent content;
            content.serverReady = serverReady;
            content.serverAddress = serverURL.toString();
            content.trayShown = trayShown;
            firstrun::FirstRunViewActions actions;
            actions.openInBrowser = [this] { opened.append(serverURL); };
            // An action that is not set tells the sheet that there are no logs to show. Its "View
            // Logs" button then exists but stays hidden.
            if (withLogs)
                actions.viewLogs = [this] { ++logWindows; };
            actions.dismiss = [this] { ++gotIt; };
            sheetWindow = firstrun::attachFirstRunSheet(window.get(), content, std::move(actions));
        };
        // The real wait is thirty seconds; a failing server fails it as surely in less.
        env.healthTimeoutSeconds = 0.05;
        firstRun = std::make_unique<FirstRunController>(env);
    }

    // Sets the job's state and the health answer together, so that launchctl and HTTP do not
    // contradict each other. No value from the responder stands for a server that gives no
    // response at all.
    void serverAnswers(bool answers)
    {
        launchctl.loaded = launchctl.running = answers;
        http.responder = [answers](const QUrl&) -> std::optional<platform::HttpResponse> {
            if (!answers)
                return std::nullopt;
            return platform::HttpResponse{200, "{\"status\":\"ok\"}"};
        };
    }

    // Runs what is queued, without waiting for time to pass: the sheet
    // attaches one turn after the wait, and a closed sheet is deleted later.
    static void settle()
    {
        // Processing events does not by itself deliver deferred deletions here, hence the explicit
        // call. Handling one event can queue another, such as a close that leads to a deletion, so
        // this takes several rounds.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Presents and lets the sheet attach on the next turn.
    QDialog* present()
    {
        EXPECT_TRUE(runTask(firstRun->present(*controller)));
        settle();
        // Looked up by object name among the window's children; null when nothing was attached.
        return window->findChild<QDialog*>(QStringLiteral("firstRunSheet"));
    }

    // Finds a button by its exact text, or gives null. Hidden buttons are found as well, which
    // lets a test check that one is there but not visible.
    [[nodiscard]] static QPushButton* button(QDialog* sheet, const QString& text)
    {
        for (QPushButton* candidate : sheet->findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    // Hidden labels count too, as only the text is looked at. The order is that of the child
    // widgets, and the tests that compare the whole list or take the first entry as the headline
    // rely on it.
    [[nodiscard]] static QStringList texts(QDialog* sheet)
    {
        QStringList all;
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all.append(label->text());
        return all;
    }

    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<FirstRunController> firstRun;
    // Becomes null by itself when the sheet is deleted, so a test can ask about it after the sheet
    // is closed.
    QPointer<QDialog> sheetWindow;
    QList<QUrl> opened;
    const QUrl serverURL{QStringLiteral("http://127.0.0.1:8080")};
    int logWindows = 0;
    int gotIt = 0;
    bool trayShown = true;
};

TEST_F(FirstRunTest, ServerReadySheetOnTheWindow)
{
    make();
    serverAnswers(true);
    QDialog* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), firstrun::FirstRunView::kWidth);
    EXPECT_GT(sheet->height(), 40);
    // The frame's position is up to the desktop, so it is enough that the sheet's centre falls
    // inside the window.
    EXPECT_TRUE(window->frameGeometry().contains(sheet->frameGeometry().center()));
    // The greeting is recorded as soon as it has been shown, not when the user dismisses it.
    EXPECT_EQ(preferences.boolean(firstRunCompleted), std::optional<bool>(true));
    // The whole list is compared, so an additional text on the sheet fails here too.
    EXPECT_EQ(texts(sheet),
              (QStringList{QStringLiteral("Vandril is running"), QStringLiteral("http://127.0.0.1:8080"),
                           QStringLiteral("Find Vandril again any time from this icon in your system tray.")}));

    button(sheet, QStringLiteral("Open in Web Browser"))->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8080"))});
    // Opening the browser is not an answer to the sheet, which stays until "Got It".
    EXPECT_TRUE(sheet->isVisible());

    // Return is "Got It".
    QPointer<QDialog> watched(sheet);
    QTest::keyClick(sheet, Qt::Key_Return);
    // Closing may hide the sheet or delete it. The guarded pointer covers both: once the sheet is
    // gone it is null and isVisible() is not called.
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
    EXPECT_EQ(gotIt, 1);
}

TEST_F(FirstRunTest, EscapeLeavesTheSheetAndAMinimisedWindowIsRestoredUnderIt)
{
    make();
    serverAnswers(true);
    window->showMinimized();
    // The minimised state may arrive only after some events, and the sheet must not be requested
    // before it holds, or the restoring would not be tested.
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));
    QDialog* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !window->isMinimized(); }));
    EXPECT_TRUE(sheet->isVisible());

    // No close control, so no Escape either: only its buttons end it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Gives a close that Escape might have started the chance to take effect before the sheet is
    // found still visible.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    // The dialog that the callback attached and the one found by name are the same.
    EXPECT_EQ(sheetWindow, sheet);
    EXPECT_EQ(gotIt, 0);

    QPointer<QDialog> watched(sheet);
    button(sheet, QStringLiteral("Got It"))->click();
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
}

TEST_F(FirstRunTest, WithoutATraySaysWhereThePanelIs)
{
    // With no tray there is no icon to point at, so the hint has to name the window that holds the
    // panel.
    trayShown = false;
    make();
    serverAnswers(true);
    QDialog* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(texts(sheet).contains(QStringLiteral(
        "Find Vandril again any time in the \u201cVandril Companion\u201d window, "
        "which holds its panel while your desktop shows no system tray.")));
    sheet->close();
}

TEST_F(FirstRunTest, NoAnswerInTimeOffersTheLogs)
{
    const struct {
        bool withLogs;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withLogs);
        // The first round records the greeting as completed. Without this line the second would be
        // refused before it reached the sheet.
        preferences.remove(firstRunCompleted);
        // A controller presents once, so each round needs its own.
        make(c.withLogs);
        serverAnswers(false);
        QDialog* sheet = present();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(texts(sheet).contains(QStringLiteral("Vandril didn't respond in time")));
        // A server that did not answer counts as a completed first run as well; the next launch
        // does not greet again.
        EXPECT_EQ(preferences.boolean(firstRunCompleted), std::optional<bool>(true));
        QPushButton* viewLogs = button(sheet, QStringLiteral("View Logs"));
        ASSERT_NE(viewLogs, nullptr);
        // The button exists in both rounds, and only its visibility depends on whether there is an
        // action for it.
        EXPECT_EQ(viewLogs->isVisible(), c.withLogs);
        if (c.withLogs) {
            viewLogs->click();
            EXPECT_EQ(logWindows, 1);
            // Looking at the logs leaves the sheet open, like opening the browser does.
            EXPECT_TRUE(sheet->isVisible());
        }
        QPointer<QDialog> watched(sheet);
        QTest::keyClick(sheet, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
        // The count belongs to the fixture, so it goes back to zero before the next round compares
        // it with 1.
        logWindows = 0;
    }
}

TEST_F(FirstRunTest, OncePerProcessAndNeverAfterCompletion)
{
    make();
    serverAnswers(true);
    preferences.setValue(firstRunCompleted, true);
    EXPECT_EQ(present(), nullptr);
    // A completed first run is noticed before the wait: no health request goes out, and the
    // controller does not count as started, so it can still present later in this test.
    EXPECT_TRUE(http.requests.isEmpty());
    EXPECT_FALSE(firstRun->hasStarted());

    preferences.remove(firstRunCompleted);
    // A second request during the wait returns at once.
    auto first = firstRun->present(*controller);
    // The coroutine runs up to its first wait as soon as it is called, so it has started although
    // nobody has awaited `first` yet.
    EXPECT_TRUE(firstRun->hasStarted());
    const qsizetype requests = http.requests.size();
    EXPECT_TRUE(runTask(firstRun->present(*controller)));
    // The second call came back while the first was still waiting, and it sent no request of its
    // own.
    EXPECT_EQ(http.requests.size(), requests);
    EXPECT_TRUE(runTask(std::move(first)));
    settle();
    // Two requests, one sheet.
    EXPECT_EQ(window->findChildren<QDialog*>().size(), 1);

    // Later requests in the same process present nothing.
    preferences.remove(firstRunCompleted);
    window->findChild<QDialog*>()->close();
    settle();
    // The setting is cleared and the old sheet closed, so what holds the greeting back now is the
    // controller's own memory that it has started.
    EXPECT_EQ(present(), nullptr);
}

// Settings that cannot be saved never record the completed first run; the
// session remembers it instead, so each launch does not greet again.
TEST_F(FirstRunTest, UnsavedSettingsGreetOnceASession)
{
    const QString marker = home.file(QStringLiteral("runtime/vandril-first-run-shown"));
    QDir().mkpath(home.file(QStringLiteral("runtime")));
    serverAnswers(true);
    // Makes saving fail, so markCompleted reports false and the controller turns to the marker
    // file.
    preferences.failingFile = QStringLiteral("/nowhere/Vandril.conf");
    make(true, marker);
    EXPECT_NE(present(), nullptr);
    // The marker is what the next launch goes by, since the preferences could not take the
    // setting.
    EXPECT_TRUE(QFile::exists(marker));

    // The next launch of the session, a new process.
    window->findChild<QDialog*>()->close();
    // The new controller shares only the marker with the one before; that file alone has to stop
    // the greeting.
    make(true, marker);
    EXPECT_EQ(present(), nullptr);

    // A new session (the runtime folder emptied at logout) greets again.
    QFile::remove(marker);
    make(true, marker);
    EXPECT_NE(present(), nullptr);

    // Saved settings leave the session alone.
    window->findChild<QDialog*>()->close();
    QFile::remove(marker);
    // From here on saving works again, so the greeting goes into the preferences and no marker may
    // be written.
    preferences.failingFile.clear();
    make(true, marker);
    EXPECT_NE(present(), nullptr);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(FirstRunTest, AWindowClosedDuringTheWaitGetsNoSheet)
{
    make();
    serverAnswers(false);
    auto presenting = firstRun->present(*controller);
    // The window is destroyed while the wait is suspended. The callback then finds a null window
    // to attach to, and the wait must still come to its end.
    window.reset();
    EXPECT_TRUE(runTask(std::move(presenting)));
    settle();
    // Recorded even though no sheet appeared, so the greeting is not made up for at the next
    // launch.
    EXPECT_EQ(preferences.boolean(firstRunCompleted), std::optional<bool>(true));
    EXPECT_EQ(sheetWindow, nullptr);
}

TEST_F(FirstRunTest, AHiddenWindowGetsNoSheet)
{
    make();
    serverAnswers(true);
    window->hide();
    QDialog* sheet = present();
    // Either outcome will do: no sheet at all, or one that stays invisible with its hidden window.
    EXPECT_TRUE(sheet == nullptr || !sheet->isVisible());
    EXPECT_EQ(preferences.boolean(firstRunCompleted), std::optional<bool>(true));
}

TEST(FirstRunSheet, HeightFollowsTheContentUnlessItHasNone)
{
    // Up to 40 the height the content asks for counts as none, and 300 is used; from 41 on it is
    // taken as it is. So 40 gives 300 and 41 gives 41. The tests that expect a sheet taller than
    // 40 look at the same limit.
    const struct {
        int fitting;
        int expected;
    } cases[] = {{0, 300}, {40, 300}, {41, 41}, {212, 212}};
    for (const auto& c : cases)
        EXPECT_EQ(firstrun::sheetHeight(c.fitting), c.expected) << c.fitting;
}

TEST_F(FirstRunTest, TheSheetIsItsOwnCentredFixedWindow)
{
    make();
    serverAnswers(true);
    window->setWindowTitle(QStringLiteral("Vandril"));
    // Moves the window to a place of its own, so that the sheet has to follow it to be centred.
    window->move(40, 60);
    QDialog* sheet = present();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    // The desktop lists it apart from the window it is on.
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Welcome to Vandril"));
    EXPECT_NE(sheet->windowTitle(), window->windowTitle());
    // A title bar alone: no close, minimise or maximise button, and a size
    // no desktop offers to change.
    const Qt::WindowFlags flags = sheet->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    // Equal limits leave nothing to resize.
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    // Centred on the window, and inside the screen.
    const QPoint offset = sheet->geometry().center() - window->geometry().center();
    // The distance is the horizontal and the vertical offset added up, so 15 and 20 would give 35
    // and pass. The margin leaves room for how a desktop places windows and their frames.
    EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();
    EXPECT_TRUE(window->screen()->availableGeometry().contains(sheet->geometry()));
    // On top of the window, with the keyboard.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; }));
    // The icon the hint points at says what it is.
    const auto* icon = sheet->findChild<QLabel*>(QStringLiteral("trayIconImage"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->accessibleName(), QStringLiteral("Vandril icon in the system tray"));
    sheet->close();
}

// Where only the toolkit would draw its title bar, the sheet has a border of
// its own instead: the toolkit's would offer to minimise it, which hides it
// and leaves the window under it blocked.
TEST_F(FirstRunTest, WithItsOwnFrameTheSheetHasNoTitleBarButKeepsItsTitle)
{
    // Attaches the sheet directly, with no controller and no actions, since only the window flags
    // matter here.
    for (const bool ownFrame : {false, true}) {
        SCOPED_TRACE(ownFrame ? "own frame" : "the desktop's title bar");
        window->show();
        firstrun::FirstRunSheetContent content;
        content.serverReady = true;
        content.serverAddress = serverURL.toString();
        content.ownFrame = ownFrame;
        QPointer<QDialog> sheet = firstrun::attachFirstRunSheet(window.get(), content, {});
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
        const Qt::WindowFlags flags = sheet->windowFlags();
        EXPECT_EQ(bool(flags & Qt::FramelessWindowHint), ownFrame);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Welcome to Vandril"));
        EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; }));
        sheet->close();
        // Lets the deferred deletion run. The guarded pointer is null afterwards, so the next
        // round starts without the old sheet.
        settle();
        EXPECT_FALSE(sheet);
    }
}

TEST_F(FirstRunTest, TheSheetFollowsTheService)
{
    make();
    serverAnswers(true);
    QDialog* sheet = present();
    ASSERT_NE(sheet, nullptr);
    auto* view = sheet->findChild<firstrun::FirstRunView*>();
    ASSERT_NE(view, nullptr);
    // Tells the view that the service runs, so that the first step below is a real change from
    // running to stopped.
    view->showService(true, false);
    const QString running = QStringLiteral("Vandril is running");
    ASSERT_TRUE(texts(sheet).contains(running));
    // The steps build on one another and must stay in this order: running to stopped, stopped to
    // starting, starting back to running. The default button changes with the form, "Close" while
    // the server is not up and "Got It" once it is.
    const struct {
        bool running;
        bool working;
        QString headline;
        const char* defaultButton;
    } steps[] = {
        {false, false, QStringLiteral("Vandril is stopped"), "Close"},
        {false, true, QStringLiteral("Starting Vandril\u2026"), "Close"},
        {true, false, running, "Got It"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.headline.toStdString());
        view->showService(step.running, step.working);
        settle();
        // The headline is the sheet's first label in every form.
        EXPECT_EQ(texts(sheet).constFirst(), step.headline);
        EXPECT_EQ(texts(sheet).contains(running), step.running);
        QPushButton* byDefault = button(sheet, QString::fromUtf8(step.defaultButton));
        ASSERT_NE(byDefault, nullptr);
        EXPECT_TRUE(byDefault->isDefault());
        EXPECT_GT(sheet->height(), 40);
    }
    // The address is part of the running form and has to be back after the sheet went through the
    // others.
    EXPECT_TRUE(texts(sheet).contains(serverURL.toString()));
    QPointer<QDialog> watched(sheet);
    // Return presses whichever button is the default now, so this also shows that "Got It" still
    // reports back after the form has changed.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
    EXPECT_EQ(gotIt, 1);
}

TEST(FirstRunSheet, ChangesOnlyWhenTheServiceDoes)
{
    using firstrun::SheetForm;
    // Each row gives the form on show, whether the service ran before and runs now, and whether it
    // is working on a change. A running form with true before and false now becomes Stopped, or
    // Starting if work is under way. With false both times nothing has changed, so Running stays.
    // Stopped and Starting follow `working` even without a change: Stopped with work becomes
    // Starting, and Starting without it falls back to Stopped.
    const struct {
        SheetForm shown;
        bool wasRunning;
        bool running;
        bool working;
        SheetForm expected;
    } cases[] = {
        {SheetForm::Running, true, false, false, SheetForm::Stopped},
        {SheetForm::Running, true, false, true, SheetForm::Starting},
        {SheetForm::Stopped, false, false, true, SheetForm::Starting},
        {SheetForm::Starting, false, false, false, SheetForm::Stopped},
        {SheetForm::Starting, false, true, false, SheetForm::Running},
        {SheetForm::NotReady, false, true, false, SheetForm::Running},
        // The process runs but never answered: the wait's finding stands.
        {SheetForm::NotReady, true, true, false, SheetForm::NotReady},
        {SheetForm::NotReady, false, false, true, SheetForm::NotReady},
        // A state a moment behind the health wait does not undo it.
        {SheetForm::Running, false, false, false, SheetForm::Running},
        {SheetForm::Running, true, true, true, SheetForm::Running},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the four inputs identify the one that failed.
        SCOPED_TRACE(testing::Message() << int(c.shown) << c.wasRunning << c.running << c.working);
        EXPECT_EQ(firstrun::sheetFormAfter(c.shown, c.wasRunning, c.running, c.working), c.expected);
    }
}

} // namespace
} // namespace vandril::test
