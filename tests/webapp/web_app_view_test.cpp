/*
 * Drives a real WebAppView against local pages and checks what it loads, retries, hands to the
 * desktop and shows in its overlay. A test sets the service state with setRunning(), then calls
 * open(); from there each controller refresh travels through ShownController to the ShownService
 * the view was given. Page loads are followed through the idle flag and the page title, and load
 * time-outs through a clock the test moves by hand. The table of load outcomes at the end needs
 * neither a window nor a server.
 */
#include "../service/service_fixture.h"
#include "shown_controller.h"
#include "test_web_server.h"
#include "webapp/status_overlay.h"
#include "webapp/web_app_profile.h"
#include "webapp/web_app_view.h"
#include "web_view_input.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace vandril::test {
namespace {

using webapp::WebAppLoadState;

class WebAppViewTest : public ServiceFixture {
protected:
    // The profile and the download folder both lie under the fixture's home, away from the user's
    // own. The view is left to open(), since it needs an address and the service state should be
    // set first.
    void SetUp() override
    {
        controller = makeController();
        shown = std::make_unique<ShownController>(*controller);
        webapp::DownloadEnvironment downloads;
        downloads.folder = home.file(QStringLiteral("Downloads"));
        profile = std::make_unique<webapp::WebAppProfile>(home.file(QStringLiteral("WebProfile")), downloads);
    }

    // The order matters: a web engine profile must outlive its pages, and ShownController holds a
    // reference to the controller. The folder is settled last, when no profile uses it any more.
    void TearDown() override
    {
        view.reset();
        profile.reset();
        shown.reset();
        controller.reset();
        settleProfileFolder(home.file(QStringLiteral("WebProfile")));
    }

    // Goes through refreshStatus() instead of setting a state directly, so the news reaches the
    // view the way it does in use. With false, the service is loaded but not running.
    void setRunning(bool running)
    {
        launchctl.loaded = true;
        launchctl.running = running;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        ASSERT_EQ(controller->state().running, running);
    }

    void open(const QUrl& url, std::chrono::milliseconds loadTimeout = std::chrono::seconds(60))
    {
        webapp::WebAppEnvironment env;
        // The address is published before the view exists, so the view finds it in its very first
        // state.
        shown->moveTo(url);
        // Links meant for the desktop are collected here and start no other program. The parameter
        // hides the member of the same name, hence the explicit this.
        env.page.openURL = [this](const QUrl& opened) { this->opened.append(opened); };
        env.page.loadTimeout = loadTimeout;
        pageClock.holdPauses = true;
        env.page.clock = &pageClock;
        view = std::make_unique<webapp::WebAppView>(shown->service(), profile->profile(), env);
        // The view is the context object of both connections, so they end with it and a later
        // open() starts with fresh ones.
        QObject::connect(&view->page(), &QWebEnginePage::loadStarted, view.get(), [this] { idle = false; });
        QObject::connect(&view->page(), &QWebEnginePage::loadFinished, view.get(), [this] { idle = true; });
        view->resize(900, 600);
        // Qt calls a child visible only if its parents are shown, so the overlay checks depend on
        // this.
        view->show();
    }

    bool showsPage(const QString& title)
    {
        // Loaded to the end, so a click lands on the page it is meant for.
        return waitUntil([&] { return idle && view->page().title() == title; }, std::chrono::seconds(20));
    }

    [[nodiscard]] bool overlayShown() const { return view->overlay().isVisible(); }
    // The overlay's parts are found by object name, so renaming one there means changing the tests
    // too.
    [[nodiscard]] QString overlayTitle() const
    {
        return view->overlay().findChild<QLabel*>(QStringLiteral("overlayTitle"))->text();
    }

    TestWebServer server;
    // The pages' load time-outs run only when a test moves this clock.
    FakeClock pageClock;
    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<ShownController> shown;
    std::unique_ptr<webapp::WebAppProfile> profile;
    std::unique_ptr<webapp::WebAppView> view;
    // Addresses handed to the desktop, oldest first.
    QList<QUrl> opened;
    // True from the end of one load to the start of the next. A failed load ends too, so this
    // alone does not mean a page is there; showsPage() checks the title as well.
    bool idle = false;
};

TEST_F(WebAppViewTest, ProfileKeepsItsDataOnDisk)
{
    // A profile off the record keeps its data in memory and would lose it when the app ends.
    EXPECT_FALSE(profile->profile()->isOffTheRecord());
    EXPECT_EQ(profile->profile()->persistentStoragePath(), home.file(QStringLiteral("WebProfile")));
    EXPECT_TRUE(profile->profile()->cachePath().startsWith(home.path()));
}

// The engine makes a folder of its own for a named profile before any path
// can be set, and writes to it a moment later; the app's profile lives in its
// folder alone.
TEST_F(WebAppViewTest, NoSecondProfileFolderBesideTheAppsOwn)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Moves the standard data folder under the test's home, so the folder the engine makes for
    // itself can be watched and the user's real one is not touched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral("share"))));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString other = home.file(QStringLiteral("Other"));
    {
        webapp::WebAppProfile second(other, {});
        EXPECT_EQ(second.profile()->persistentStoragePath(), other);
        // What the engine writes there comes a moment later.
        EXPECT_TRUE(waitUntil([&] {
            return QFileInfo::exists(QDir(appData).filePath(QStringLiteral("QtWebEngine/Vandril/user_prefs.json")));
        }));
        settleProfileFolder(other);
    }
    EXPECT_FALSE(QFileInfo::exists(appData)) << appData.toStdString();

    // A folder the engine's profile really used is someone's: left alone.
    home.write(QStringLiteral("share/keep/QtWebEngine/Vandril/user_prefs.json"), "{}");
    // Above, the folder held what the engine wrote by itself and had to go; here a Cookies file
    // lies beside the preferences, and the folder has to stay.
    home.write(QStringLiteral("share/keep/QtWebEngine/Vandril/Cookies"), "");
    const QString appName = QCoreApplication::applicationName();
    // The application name is part of the standard data path, so "keep" points the engine at the
    // folder just prepared. The name belongs to the whole process and is put back below.
    QCoreApplication::setApplicationName(QStringLiteral("keep"));
    {
        webapp::WebAppProfile third(home.file(QStringLiteral("Third")), {});
        settleProfileFolder(home.file(QStringLiteral("Third")));
    }
    QCoreApplication::setApplicationName(appName);
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("share/keep/QtWebEngine/Vandril/user_prefs.json"))));
    // An unset variable reads as empty, so it is removed again and not left behind with an empty
    // value.
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// The engine draws the page in a window of its own that is never shown; a
// screen reader must not list it as a frame of the app.
TEST_F(WebAppViewTest, ScreenReadersSeeOnlyTheAppsWindows)
{
    setRunning(true);
    open(server.url());
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    QStringList frames;
    // The children of the application's accessible object are its top-level windows.
    for (int i = 0; i < app->childCount(); ++i) {
        if (QAccessibleInterface* child = app->child(i))
            frames.append(child->text(QAccessible::Name));
    }
    // Compares the whole list, so an extra frame fails the test even if it has no name.
    EXPECT_EQ(frames, QStringList{QStringLiteral("Home \u2014 Vandril")});
}

TEST_F(WebAppViewTest, ServerPagesStayAndEverythingElseGoesToTheDesktop)
{
    setRunning(true);
    open(server.url());
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));
    EXPECT_FALSE(overlayShown());

    // A link to the same host and port loads in place, and nothing goes to the desktop.
    ASSERT_TRUE(pressUntil(*view, "inside", [&] { return idle && view->page().title() == QStringLiteral("Inside"); }));
    EXPECT_TRUE(opened.isEmpty());
    view->page().load(server.url());
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));

    // The first row reaches the same server on the same port, but by the name localhost. It still
    // leaves the window, so the host is compared as written and not by where it leads.
    const struct {
        const char* id;
        QUrl expected;
    } leaving[] = {
        {"other-name", QUrl(QStringLiteral("http://localhost:%1/inside").arg(server.port()))},
        {"external", QUrl(QStringLiteral("https://example.com/"))},
        {"mail", QUrl(QStringLiteral("mailto:support@example.com"))},
        {"tel", QUrl(QStringLiteral("tel:+4930123456"))},
        // With nowhere to show an app window, the server's own windows too.
        {"new-window", server.url(QStringLiteral("/inside"))},
    };
    for (const auto& link : leaving) {
        SCOPED_TRACE(link.id);
        opened.clear();
        ASSERT_TRUE(pressUntil(*view, link.id, [&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QList<QUrl>{link.expected});
        // Nothing replaced the page, and no window was made for it.
        ASSERT_TRUE(pageRoundTrip(*view));
        EXPECT_EQ(view->page().url(), server.url());
        EXPECT_EQ(view->page().title(), QStringLiteral("Home"));
    }
    // A navigation handed to the desktop must not count as a failed load, or a few outside links
    // would use up the retries.
    EXPECT_EQ(view->loadState().attemptsLeft(), WebAppLoadState::kRetryBudget);
    EXPECT_FALSE(view->loadState().unreachable());
}

TEST_F(WebAppViewTest, ReloadsOnEachUpdatePassUntilTheBudgetIsSpent)
{
    setRunning(true);
    // Read while the server still listens, because its port is gone after close().
    const QUrl url = server.url();
    server.close();
    open(url);
    // The limit of 20 ends the loop should the budget never run out.
    int reloads = 0;
    // Each status refresh publishes and so runs the update pass; the pass
    // reloads only when the previous load failed.
    while (!view->loadState().unreachable() && reloads < 20) {
        ASSERT_TRUE(waitUntil([&] { return view->loadState().needsReload() || view->loadState().unreachable(); },
                              std::chrono::seconds(20)));
        if (view->loadState().unreachable())
            break;
        ++reloads;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    }
    // The first load is not a reload. With a budget of 3, say, the first load and two reloads fail
    // with retries left to use, and the failure of the third reload ends in unreachable.
    EXPECT_EQ(reloads, WebAppLoadState::kRetryBudget);
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(overlayTitle(), QStringLiteral("Can't reach Vandril"));
    EXPECT_TRUE(view->overlay().findChild<QPushButton*>(QStringLiteral("overlayAction"))->isVisible());

    // "Try Again" (here by Return) clears the overlay and reloads at once.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(view->loadState().unreachable());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(view->loadState().attemptsLeft(), WebAppLoadState::kRetryBudget);
    // The budget is full right after the key press because the new load has not failed yet; its
    // failure then takes one attempt.
    ASSERT_TRUE(waitUntil([&] { return view->loadState().needsReload(); }, std::chrono::seconds(20)));
    EXPECT_EQ(view->loadState().attemptsLeft(), WebAppLoadState::kRetryBudget - 1);
}

TEST_F(WebAppViewTest, ANewServerAddressStartsAgainWithAFullBudget)
{
    setRunning(true);
    // A server opened and closed again gives an address where nothing listens, while the fixture's
    // own server stays up for the second half.
    TestWebServer gone;
    const QUrl goneURL = gone.url();
    gone.close();
    open(goneURL);
    ASSERT_TRUE(waitUntil([&] { return view->loadState().needsReload(); }, std::chrono::seconds(20)));
    // Jumps straight to the unreachable state without spending the retries one by one.
    view->loadState().giveUp();
    ASSERT_TRUE(overlayShown());

    shown->moveTo(server.url());
    // Checked with no wait in between: the overlay and the budget must be reset within the
    // moveTo() call itself.
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(view->loadState().attemptsLeft(), WebAppLoadState::kRetryBudget);
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));
}

TEST_F(WebAppViewTest, AStalledServerEndsUnreachableNotHanging)
{
    setRunning(true);
    open(server.url(QStringLiteral("/stall")), std::chrono::seconds(60));
    // Every load stalls and times out once its minute has passed, after the
    // server has seen its request; each refresh brings the next reload.
    qsizetype timedOut = 0;
    // The clock moves only while a load runs, its time-out is pending and the server has seen one
    // request more than has timed out. In the first round that is 1 > 0, then 2 > 1. Moving it
    // sooner could end a load before its request arrived, and the count at the end would fall
    // short.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (view->loadState().needsReload()) {
                runTask(controller->refreshStatus());
            } else if (!idle && pageClock.heldPauses() > 0 && server.requests.count("/stall") > timedOut) {
                pageClock.advance(std::chrono::seconds(60));
                ++timedOut;
            }
            return view->loadState().unreachable();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(overlayTitle(), QStringLiteral("Can't reach Vandril"));
    // One request for the first load and one for each retry.
    EXPECT_EQ(server.requests.count("/stall"), WebAppLoadState::kRetryBudget + 1);
}

TEST_F(WebAppViewTest, AddressesThatAreNotWebOnesAreNeverLoaded)
{
    setRunning(true);
    for (const char* setting : {"javascript:document.title='owned'", "file:///etc/passwd"}) {
        SCOPED_TRACE(setting);
        // The old view goes first, so it does not react to the address that open() publishes.
        view.reset();
        open(QUrl(QString::fromUtf8(setting)));
        // True without any waiting, so the address is turned down before a load is tried and no
        // retries are spent.
        EXPECT_TRUE(view->loadState().unreachable());
        EXPECT_EQ(overlayTitle(), QStringLiteral("Can't reach Vandril"));
        // Gives a script or file load that was wrongly started the time to show itself before the
        // checks.
        ASSERT_TRUE(pageRoundTrip(*view));
        EXPECT_NE(view->page().url().scheme(), QStringLiteral("file"));
        EXPECT_NE(view->page().title(), QStringLiteral("owned"));
        // Trying again does not load it either.
        QTest::keyClick(view.get(), Qt::Key_Return);
        EXPECT_TRUE(view->loadState().unreachable());
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(WebAppViewTest, StoppedAndStartingOverlays)
{
    setRunning(false);
    open(server.url());
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(overlayTitle(), QStringLiteral("Vandril is stopped"));
    auto* button = view->overlay().findChild<QPushButton*>(QStringLiteral("overlayAction"));
    auto* progress = view->overlay().findChild<QProgressBar*>(QStringLiteral("overlayProgress"));
    EXPECT_EQ(button->text(), QStringLiteral("Start Service"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(progress->isVisible());
    // The page behind says what no longer holds: out of the accessibility
    // tree, and the keyboard on the overlay's action.
    EXPECT_FALSE(view->webView().isVisible());
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(&view->webView());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->state().invisible);
    EXPECT_EQ(view->focusWidget(), button);
    EXPECT_EQ(view->overlay().accessibleName(), QStringLiteral("Vandril is stopped"));
    // Nor does the hidden page name the window.
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Vandril"));

    // What the window shows the moment the start begins; the view re-renders
    // on the same signal before this observer runs.
    struct {
        QString title;
        bool buttonShown = true;
        bool progressShown = false;
        bool seen = false;
    } whileWorking;
    // Direct connections run in the order they were made, and ShownController connected in
    // SetUp(), so the overlay is already up to date here.
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, view.get(),
                     [&](const service::ServiceState& state) {
        // Keeps the first working state only; later signals must not overwrite what was seen when
        // the start began.
        if (state.working && !whileWorking.seen)
            whileWorking = {overlayTitle(), button->isVisible(), progress->isVisible(), true};
    });
    launchctl.loaded = false;
    // The click runs the start callback, which detaches controller.start(), so the end of the
    // start has to be waited for.
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !controller->state().working && controller->state().running; }));
    EXPECT_EQ(whileWorking.title, QStringLiteral("Starting Vandril\u2026"));
    EXPECT_FALSE(whileWorking.buttonShown);
    EXPECT_TRUE(whileWorking.progressShown);
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(showsPage(QStringLiteral("Home")));
    EXPECT_TRUE(view->webView().isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Home \u2014 Vandril"));
}

TEST(WebAppLoadOutcome, CancellationsAreNotFailures)
{
    using Info = QWebEngineLoadingInfo;
    using webapp::LoadOutcome;
    // Neither status nor domain settles the outcome alone: a failed status with the internal
    // domain is a cancellation for code -3 but a failure for -2.
    const struct {
        Info::LoadStatus status;
        Info::ErrorDomain domain;
        int code;
        LoadOutcome expected;
    } cases[] = {
        {Info::LoadStartedStatus, Info::NoErrorDomain, 0, LoadOutcome::Started},
        {Info::LoadSucceededStatus, Info::NoErrorDomain, 0, LoadOutcome::Succeeded},
        {Info::LoadStoppedStatus, Info::InternalErrorDomain, -3, LoadOutcome::Cancelled},
        {Info::LoadFailedStatus, Info::InternalErrorDomain, -3, LoadOutcome::Cancelled},
        {Info::LoadFailedStatus, Info::ConnectionErrorDomain, -102, LoadOutcome::Failed},
        {Info::LoadFailedStatus, Info::ConnectionErrorDomain, -7, LoadOutcome::Failed},
        {Info::LoadFailedStatus, Info::DnsErrorDomain, -105, LoadOutcome::Failed},
        {Info::LoadFailedStatus, Info::InternalErrorDomain, -2, LoadOutcome::Failed},
        // The server answered with its own error page.
        {Info::LoadFailedStatus, Info::HttpStatusCodeDomain, 500, LoadOutcome::Succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.domain << " " << c.code);
        EXPECT_EQ(webapp::classifyLoad(c.status, c.domain, c.code), c.expected);
    }
}

} // namespace
} // namespace vandril::test
