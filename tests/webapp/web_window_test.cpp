/*
 * Drives the web-app window on the real engine against a local test server and checks what its
 * user would notice: saved files, closing, popups, titles, keys, menus and questions. The fixture
 * builds a controller for a running service and a profile with its own download folder; hooks
 * record what the window asks of the app. A test calls open(), which creates the view and waits
 * for the home page, then acts on page elements by id. The engine answers on later turns of the
 * event loop, so results are waited for with a condition. Flags that choose a hook must be set
 * before the step that installs it.
 */
#include "../service/service_fixture.h"
#include "bracketing_translator.h"
#include "platform/files.h"
#include "shared/window_fit.h"
#include "shown_controller.h"
#include "test_web_server.h"
#include "web_view_input.h"
#include "webapp/download_strip.h"
#include "webapp/navigation_rules.h"
#include "webapp/popup_window.h"
#include "webapp/status_overlay.h"
#include "webapp/web_app_profile.h"
#include "webapp/web_app_view.h"
#include "webapp/web_window_basics.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

namespace vandril::test {
namespace {

// What the window's own bars say, in the user's language: the find bar's
// field, buttons and count, and the overlay over a stopped server.
TEST(WebWindowWords, TheFindBarAndTheOverlayAreTranslated)
{
    using namespace Qt::StringLiterals;
    // Declared before the bar and the overlay, so it is in place while they look up their words
    // and outlives both. A text that bypassed translation would come out without its brackets.
    const BracketingTranslator translator;
    webapp::FindBar bar;
    EXPECT_EQ(bar.field().placeholderText(), u"[Find in page]"_s);
    EXPECT_EQ(bar.field().accessibleName(), u"[Find in page]"_s);
    // Direct children only: a tool button that Qt nests inside the line edit would otherwise upset
    // the count of three.
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 3);
    for (const QToolButton* button : buttons) {
        SCOPED_TRACE(button->toolTip().toStdString());
        EXPECT_TRUE(button->toolTip().startsWith(u'[') && button->toolTip().endsWith(u']'));
        EXPECT_TRUE(button->accessibleName().startsWith(u'[') && button->accessibleName().endsWith(u']'));
    }
    bar.field().setText(u"zebra"_s);
    // The arguments are the current match and the total: 0 and 0 with a search text read as no
    // matches, 2 and 5 as "2 of 5".
    bar.showResult(0, 0);
    EXPECT_EQ(bar.matchText(), u"[No matches]"_s);
    bar.showResult(2, 5);
    EXPECT_EQ(bar.matchText(), u"[2 of 5]"_s);

    webapp::StatusOverlay overlay;
    // The flags are running, unreachable and working. With all three false the service is simply
    // stopped, and the overlay offers to start it.
    overlay.setContent(*webapp::overlayFor(false, false, false));
    EXPECT_EQ(overlay.findChild<QLabel*>(u"overlayTitle"_s)->text(), u"[Vandril is stopped]"_s);
    EXPECT_EQ(overlay.findChild<QPushButton*>(u"overlayAction"_s)->text(), u"[Start Service]"_s);
    EXPECT_EQ(overlay.accessibleName(), u"[Vandril is stopped]"_s);
}

// The web-app window as a browser: downloads, closing with unsaved work,
// the windows a page opens, the title and the keys, on the real engine.
class WebWindowTest : public ServiceFixture {
protected:
    // Prepares everything but the view, which open() makes, so a test can still set saveAnswer or
    // store preferences before the window exists.
    void SetUp() override
    {
        controller = makeController();
        shown = std::make_unique<ShownController>(*controller);
        // The fake has to report a loaded, running service before the refresh, which is how the
        // controller learns its state.
        launchctl.loaded = true;
        launchctl.running = true;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        downloadsFolder = home.file(QStringLiteral("Downloads"));
        webapp::DownloadEnvironment downloads;
        downloads.folder = downloadsFolder;
        downloads.logger = &logger;
        // Plays the save dialog: notes the path offered and accepts it, unless the test has set
        // saveAnswer. That is looked up at each call, so setting it after SetUp still works. An
        // empty path means the dialog was cancelled.
        downloads.askSavePath = [this](QWidget*, const QString& proposed) {
            proposals.append(proposed);
            return saveAnswer ? saveAnswer(proposed) : proposed;
        };
        // With no hook to ask, downloads go straight to the folder. This has to come before the
        // profile is built, because the profile receives these settings there.
        if (saveDirectly)
            downloads.askSavePath = nullptr;
        profile = std::make_unique<webapp::WebAppProfile>(home.file(QStringLiteral("WebProfile")), downloads);
    }

    // The order matters: popups and the view hold pages of the profile, and an engine profile must
    // outlive its pages. The controller goes after the object that refers to it, and the profile's
    // folder is settled only when the profile is gone.
    void TearDown() override
    {
        // A popup that has already deleted itself left a null pointer here, and deleting null does
        // nothing.
        for (const QPointer<webapp::PopupWindow>& popup : std::as_const(popups))
            delete popup.data();
        view.reset();
        profile.reset();
        shown.reset();
        controller.reset();
        settleProfileFolder(home.file(QStringLiteral("WebProfile")));
    }

    // Waits for the home page first, then starts the load of any other path without waiting for
    // it, so the caller must follow with showsPage() for that page's title. A failed assertion in
    // here leaves only this method, not the test, which is one more reason for the caller to
    // assert on the page.
    void open(const QString& path)
    {
        webapp::WebAppEnvironment env;
        shown->moveTo(server.url());
        env.page.openURL = [this](const QUrl& url) { opened.append(url); };
        // No load here runs into its time-out: the clock never moves.
        pageClock.holdPauses = true;
        env.page.clock = &pageClock;
        // Left unset, the hook gives way to the app's own message box, which AppDialogTest
        // answers.
        if (!appDialogs) {
            env.page.confirm = [this](const QUrl&, const QString& message) {
                confirms.append(message);
                return confirmAnswer;
            };
        }
        env.page.logger = &logger;
        // Tracked by a guarded pointer, because a closed popup deletes itself; tests read a null
        // entry as a popup that is gone.
        env.page.showPopup = [this](webapp::WebAppPage* page) {
            auto* popup = new webapp::PopupWindow(page, &preferences);
            popups.append(popup);
            popup->show();
        };
        env.preferences = &preferences;
        env.downloads = &profile->downloads();
        view = std::make_unique<webapp::WebAppView>(shown->service(), profile->profile(), env);
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(showsPage(QStringLiteral("Home")));
        if (path != QLatin1String("/"))
            view->page().load(server.url(path));
    }

    // Needs both the title and a finished load, as a title can arrive while the page is still
    // loading. It also serves for a title that a script sets later, without any new load.
    bool showsPage(const QString& title)
    {
        return waitUntil([&] { return !view->page().isLoading() && view->page().title() == title; },
                         std::chrono::seconds(20));
    }

    void press(const char* id) { pressReturnOn(*view, id); }

    template <typename Condition>
    bool pressUntil(const char* id, Condition condition)
    {
        return test::pressUntil(*view, id, condition);
    }

    // An empty optional equals no byte array, so a wait that compares the result simply goes on
    // until the file is there with all its bytes.
    [[nodiscard]] std::optional<QByteArray> saved(const QString& name) const
    {
        return platform::files::readFile(QDir(downloadsFolder).filePath(name));
    }

    TestWebServer server;
    FakeClock pageClock;
    // Declared in order of dependence: members are destroyed in reverse, so the view would go
    // before the profile and the profile before the controller, as in TearDown.
    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<ShownController> shown;
    std::unique_ptr<webapp::WebAppProfile> profile;
    std::unique_ptr<webapp::WebAppView> view;
    QString downloadsFolder;
    // Full paths offered to the save hook, oldest first; stays empty when downloads are saved
    // directly.
    QStringList proposals;
    // Unset means that the proposed path is accepted as it is.
    std::function<QString(const QString&)> saveAnswer;
    // Read once, in SetUp: a test body is too late to change it, hence the derived fixture.
    bool saveDirectly = false;
    QStringList confirms;
    bool confirmAnswer = false;
    // The app's own dialogs answer the page, not the test's hook.
    bool appDialogs = false;
    // Addresses the page passed on to the app's openURL hook instead of showing them in a window
    // of its own.
    QList<QUrl> opened;
    QList<QPointer<webapp::PopupWindow>> popups;
};

// The rows share one folder and run in order: the first link press takes "sample.bin", so the
// last, pressing the same link, has to end up as "sample (1).bin".
TEST_F(WebWindowTest, DownloadsAreSavedWithTheirNamesAndBytes)
{
    open(QStringLiteral("/files"));
    ASSERT_TRUE(showsPage(QStringLiteral("Files")));
    const struct {
        const char* id;
        const char* name;
        QByteArray bytes;
    } downloads[] = {
        {"link", "sample.bin", "data"},
        {"data", "flows.json", TestWebServer::kDataFile},
        {"blob", "notes.txt", TestWebServer::kBlobFile},
        // The same again: a new name, the first file kept.
        {"link", "sample (1).bin", "data"},
    };
    for (const auto& download : downloads) {
        SCOPED_TRACE(download.name);
        ASSERT_TRUE(pressUntil(download.id, [&] { return saved(QString::fromUtf8(download.name)) == download.bytes; }));
        // The number is already part of the path offered to the dialog, so accepting the proposal
        // as it stands keeps the first file.
        EXPECT_EQ(proposals.last(), QDir(downloadsFolder).filePath(QString::fromUtf8(download.name)));
    }
    EXPECT_EQ(saved(QStringLiteral("sample.bin")), QByteArray("data"));
    // A download must neither be handed to openURL nor take the page away from where it was.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(view->page().url(), server.url(QStringLiteral("/files")));
    ASSERT_NE(view->downloadStrip(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return view->downloadStrip()->text().contains(QStringLiteral("Saved")); }));
    // A line under the page, which keeps the window.
    EXPECT_TRUE(waitUntil([&] { return view->downloadStrip()->isVisible(); }));
    // In a view 600 high, the strip stays below 60 and the page keeps more than 540.
    EXPECT_LT(view->downloadStrip()->height(), 60);
    EXPECT_GT(view->webView().height(), view->height() - 60);
    // The logs say where from, never what or which path.
    const QString logs = (logger.infos + logger.errors).join(QLatin1Char('\n'));
    EXPECT_TRUE(logs.contains(QStringLiteral("data:")));
    EXPECT_FALSE(logs.contains(QStringLiteral("/download")));
    // A data: address can carry the file itself in base64, so the encoded form must be missing
    // from the logs as well as the name.
    EXPECT_FALSE(logs.contains(QString::fromLatin1(QByteArray(TestWebServer::kDataFile).toBase64())));
    EXPECT_FALSE(logs.contains(QStringLiteral("flows")));
}

TEST_F(WebWindowTest, ACancelledDialogSavesNothing)
{
    // An empty path is how the hook reports a cancelled dialog.
    saveAnswer = [](const QString&) { return QString(); };
    open(QStringLiteral("/files"));
    ASSERT_TRUE(showsPage(QStringLiteral("Files")));
    ASSERT_TRUE(pressUntil("link", [&] { return !proposals.isEmpty(); }));
    // That nothing happens cannot be waited for; a round trip through the page gives the press
    // time to have its effect before the folder is checked. A folder that was never created lists
    // as empty too.
    ASSERT_TRUE(pageRoundTrip(*view));
    EXPECT_TRUE(QDir(downloadsFolder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WebWindowTest, AFailedDownloadSaysWhy)
{
    // A folder that is a file: nothing can be written under it.
    home.write(QStringLiteral("not-a-folder"), "x");
    saveAnswer = [this](const QString&) { return home.file(QStringLiteral("not-a-folder/sample.bin")); };
    open(QStringLiteral("/files"));
    ASSERT_TRUE(showsPage(QStringLiteral("Files")));
    ASSERT_TRUE(pressUntil("link", [&] { return view->downloadStrip()->failed(); }));
    EXPECT_TRUE(view->downloadStrip()->isVisible());
    // Only the start is compared, with the file's name in curly quotes; the words after it give
    // the reason and are left open.
    EXPECT_TRUE(view->downloadStrip()->text().startsWith(QStringLiteral("\u201csample.bin\u201d could not be saved")))
        << view->downloadStrip()->text().toStdString();
    // One failure makes one entry in the error log.
    EXPECT_EQ(logger.errors.size(), 1);
}

// Sets its flag before the base SetUp, which reads it while building the profile.
class DirectDownloadTest : public WebWindowTest {
protected:
    void SetUp() override
    {
        saveDirectly = true;
        WebWindowTest::SetUp();
    }
};

TEST_F(DirectDownloadTest, SavedWithoutAskingNeverOverwrites)
{
    // The name is taken before the first download starts, so the file from the server has to move
    // on to "sample (1).bin" while "mine" stays untouched.
    home.write(QStringLiteral("Downloads/sample.bin"), "mine");
    open(QStringLiteral("/files"));
    ASSERT_TRUE(showsPage(QStringLiteral("Files")));
    ASSERT_TRUE(pressUntil("link", [&] { return saved(QStringLiteral("sample (1).bin")) == "data"; }));
    EXPECT_EQ(saved(QStringLiteral("sample.bin")), QByteArray("mine"));
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return view->downloadStrip()->text().contains(QStringLiteral("sample (1).bin")); }));
}

// The prompt itself needs a page its user has touched, which synthetic
// input on the offscreen platform is not; the end-to-end test answers it
// both ways on a real display.
TEST_F(WebWindowTest, ClosingGoesThroughThePage)
{
    open(QStringLiteral("/unsaved"));
    ASSERT_TRUE(showsPage(QStringLiteral("Unsaved")));
    // Set up before close(), so that the signal cannot be missed and the zero count below means
    // something.
    QSignalSpy closed(view.get(), &webapp::WebAppView::closed);
    // Asked, not closed on the spot: the page answers on a later turn.
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // close() is not called a second time: once the page has answered, the window finishes closing
    // by itself and reports it once.
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(view->isVisible());
}

TEST_F(WebWindowTest, APageWithNothingToLoseClosesWithoutAQuestion)
{
    // The home page is what open() waits for anyway, so no further load is under way when the
    // window closes.
    open(QStringLiteral("/"));
    QSignalSpy closed(view.get(), &webapp::WebAppView::closed);
    view->close();
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(confirms.isEmpty());
}

TEST_F(WebWindowTest, TheTitleFollowsThePage)
{
    open(QStringLiteral("/"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Home \u2014 Vandril"));
    view->page().load(server.url(QStringLiteral("/untitled")));
    // There is no title for showsPage() to wait for, so the path tells that the new page has
    // arrived. The window's title gets a wait of its own, and ends as the app's name alone,
    // without a dash.
    ASSERT_TRUE(waitUntil([&] { return !view->page().isLoading() && view->page().url().path() == QStringLiteral("/untitled"); }));
    EXPECT_TRUE(waitUntil([&] { return view->windowTitle() == QStringLiteral("Vandril"); }))
        << view->windowTitle().toStdString();
}

TEST_F(WebWindowTest, KeysThePageLeavesAreTheWindows)
{
    // Stored before the view exists, under the server's host and port: port 8080 would give
    // "vandril.zoom.127.0.0.1:8080".
    preferences.setValue(QStringLiteral("vandril.zoom.127.0.0.1:%1").arg(server.port()), 1.5);
    open(QStringLiteral("/keys"));
    ASSERT_TRUE(showsPage(QStringLiteral("Keys")));
    // The zoom kept for this server.
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.5); }));
    press("edit");
    // The engine takes its input in a child widget, which the view names as its focus proxy, so
    // keys are sent there. It is fetched again after a reload, since the engine may have replaced
    // it.
    QWidget* page = view->webView().focusProxy();

    // The page takes Ctrl+R for itself. A key that reaches the engine before
    // it has settled the focus is dropped; a person would press again.
    // A press the page never saw is the window's own reload, which starts
    // the page over: count the loads from the press the page kept.
    const auto keysLoads = [&] { return server.requests.count("/keys"); };
    // The page sets this title when it handles the key itself, which tells its handling apart from
    // a reload by the window.
    const auto kept = [&] { return view->page().title() == QStringLiteral("kept"); };
    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    if (!waitUntil(kept, std::chrono::seconds(3))) {
        ASSERT_TRUE(showsPage(QStringLiteral("Keys")));
        page = view->webView().focusProxy();
        press("edit");
        QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    }
    ASSERT_TRUE(waitUntil(kept));
    const qsizetype before = keysLoads();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("kept \u2014 Vandril"));

    // F5 it leaves: reloaded, and only by F5, which the engine handles after
    // Ctrl+R.
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return keysLoads() == before + 1; }));
    ASSERT_TRUE(showsPage(QStringLiteral("Keys")));
    // Counted again once the page is back, so that a second reload from the same key would show.
    EXPECT_EQ(keysLoads(), before + 1);

    const QString zoomKey = QStringLiteral("vandril.zoom.127.0.0.1:%1").arg(server.port());
    press("edit");
    // One step up from 1.5 is 1.75, which is stored under the server's key and shown as "175 %";
    // one step down returns to 1.5.
    QTest::keyClick(view->webView().focusProxy(), Qt::Key_Plus, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.75); }));
    EXPECT_DOUBLE_EQ(preferences.value(zoomKey).toDouble(), 1.75);
    EXPECT_TRUE(view->basics().zoomIndicator().isVisible());
    EXPECT_EQ(view->basics().zoomIndicator().text(), QStringLiteral("175 %"));
    QTest::keyClick(view->webView().focusProxy(), Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.5); }));
    QTest::keyClick(view->webView().focusProxy(), Qt::Key_0, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.0); }));
    // Going back to actual size removes the stored entry instead of keeping a 1.0.
    EXPECT_FALSE(preferences.value(zoomKey).isValid());

    QTest::keyClick(view->webView().focusProxy(), Qt::Key_F, Qt::ControlModifier);
    webapp::FindBar& find = view->basics().findBar();
    ASSERT_TRUE(waitUntil([&] { return find.isVisible(); }));
    EXPECT_TRUE(find.field().hasFocus());
    EXPECT_LT(find.height(), 60);
    QTest::keyClicks(&find.field(), QStringLiteral("findme"));
    // The page holds the word twice: typing it selects the first match, and Return moves on to the
    // second.
    EXPECT_TRUE(waitUntil([&] { return find.matchText() == QStringLiteral("1 of 2"); })) << find.matchText().toStdString();
    QTest::keyClick(&find.field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return find.matchText() == QStringLiteral("2 of 2"); })) << find.matchText().toStdString();
    QTest::keyClick(&find.field(), Qt::Key_Escape);
    EXPECT_FALSE(find.isVisible());
}

TEST_F(WebWindowTest, WindowsThePageOpens)
{
    open(QStringLiteral("/popups"));
    ASSERT_TRUE(showsPage(QStringLiteral("Popups")));
    // Looks for a visible popup that has both the address and the title, since a popup can be on
    // screen before its page has loaded. Null entries are skipped.
    const auto shownAt = [&](const QString& path) {
        return std::any_of(popups.cbegin(), popups.cend(), [&](const QPointer<webapp::PopupWindow>& popup) {
            return popup && popup->isVisible() && popup->page().url() == server.url(path) &&
                   popup->windowTitle() == QStringLiteral("Inside \u2014 Vandril");
        });
    };

    ASSERT_TRUE(pressUntil("same", [&] { return shownAt(QStringLiteral("/inside")); }));
    for (const QPointer<webapp::PopupWindow>& popup : std::as_const(popups))
        popup->close();
    // Closing deletes a popup on a later turn, so the list is cleared only when its pointers are
    // all null; the counts below then start from zero.
    ASSERT_TRUE(waitUntil([&] { return std::all_of(popups.cbegin(), popups.cend(), [](auto& p) { return !p; }); }));
    popups.clear();

    ASSERT_TRUE(pressUntil("blank-same", [&] { return shownAt(QStringLiteral("/inside")); }));
    EXPECT_EQ(popups.size(), 1);

    // A link to another host goes to openURL. The count stays at 1, which is the popup still open
    // from the step before.
    ASSERT_TRUE(pressUntil("blank-away", [&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/away"))});
    EXPECT_EQ(popups.size(), 1);

    opened.clear();
    press("blank");
    // Nothing visible should come of this press, so the page and the event loop each get a turn
    // before the checks: no address passed on, no second popup, and the opener still in place.
    ASSERT_TRUE(pageRoundTrip(*view));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(view->page().url(), server.url(QStringLiteral("/popups")));
}

TEST_F(WebWindowTest, APopupGetsTheSizeItAskedForInsideTheScreen)
{
    open(QStringLiteral("/popups"));
    ASSERT_TRUE(showsPage(QStringLiteral("Popups")));
    const auto shown = [&] {
        return std::any_of(popups.cbegin(), popups.cend(),
                           [](const QPointer<webapp::PopupWindow>& p) { return p && p->isVisible(); });
    };
    ASSERT_TRUE(pressUntil("sized", shown));
    webapp::PopupWindow* popup = popups.constFirst();
    EXPECT_EQ(popup->size(), QSize(600, 500));
    const QRect available = popup->screen()->availableGeometry();
    // geometry() leaves out the window frame, so the assumed frame is added around it: title bar
    // and borders have to fit on the screen too, not just the content.
    EXPECT_TRUE(available.contains(popup->geometry().marginsAdded(app::kAssumedFrame)));
}

TEST_F(WebWindowTest, ThePagesConsoleGoesToTheDebugLog)
{
    open(QStringLiteral("/console"));
    ASSERT_TRUE(showsPage(QStringLiteral("Console")));
    ASSERT_TRUE(waitUntil([&] { return logger.debugs.size() >= 2; })) << logger.debugs.join(u'\n').toStdString();
    EXPECT_TRUE(logger.debugs.at(0).contains(QStringLiteral("hello from the page")));
    EXPECT_TRUE(logger.debugs.at(1).contains(QStringLiteral("error")));
    EXPECT_TRUE(logger.debugs.at(1).contains(QStringLiteral("something broke")));
    // Even what the page reports as an error stays in the debug log; the error log is for the
    // app's own failures.
    EXPECT_TRUE(logger.errors.isEmpty());
}

// A page that binds Ctrl+F, Ctrl+plus and minus (as an editor does) keeps
// them; the window's menu and the context menu still find and zoom.
TEST_F(WebWindowTest, FindAndZoomStayReachableWhenThePageTakesTheirKeys)
{
    open(QStringLiteral("/editor"));
    ASSERT_TRUE(showsPage(QStringLiteral("Editor")));
    webapp::FindBar& find = view->basics().findBar();
    // A press the engine drops before it has settled the focus comes to the
    // window; a person would press again.
    const auto pageTookIt = [&] { return view->page().title() == QStringLiteral("Editor f"); };
    for (int attempt = 0; attempt < 3 && !pageTookIt(); ++attempt) {
        // An earlier press that reached the window has opened the find bar. It is closed before
        // the next try, or the check below would see that old bar.
        if (find.isVisible())
            QTest::keyClick(&find.field(), Qt::Key_Escape);
        press("edit");
        QTest::keyClick(view->webView().focusProxy(), Qt::Key_F, Qt::ControlModifier);
        (void)waitUntil(pageTookIt, std::chrono::seconds(3));
    }
    ASSERT_TRUE(pageTookIt());
    // Gives a key that the page passed on after all the time to open the find bar before its
    // absence is checked.
    ASSERT_TRUE(pageRoundTrip(*view));
    EXPECT_FALSE(find.isVisible());

    // The View menu, a keyboard's Alt+V away.
    QMenuBar& bar = view->basics().menuBar();
    EXPECT_TRUE(bar.isVisible());
    ASSERT_EQ(bar.actions().size(), 1);
    QAction* viewMenu = bar.actions().constFirst();
    EXPECT_EQ(viewMenu->text(), QStringLiteral("&View"));
    QStringList entries;
    for (const QAction* entry : viewMenu->menu()->actions()) {
        if (!entry->isSeparator())
            entries.append(entry->text());
    }
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("&Reload"), QStringLiteral("&Find in Page\u2026"), QStringLiteral("Zoom &In"),
                           QStringLiteral("Zoom &Out"), QStringLiteral("&Actual Size")}));
    // The action is triggered directly, so the page has no key press to take.
    view->basics().action(webapp::WindowCommand::Find)->trigger();
    EXPECT_TRUE(find.isVisible());
    EXPECT_TRUE(find.field().hasFocus());
    QTest::keyClick(&find.field(), Qt::Key_Escape);

    // On a page that lets it have one, the context menu offers the same
    // commands after the engine's.
    view->page().load(server.url(QStringLiteral("/keys")));
    ASSERT_TRUE(showsPage(QStringLiteral("Keys")));
    QMenu* menu = nullptr;
    // The context menu is a top-level widget of its own, so it is found by object name among the
    // app's windows and not through the view.
    const auto menuShown = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("pageContextMenu") && widget->isVisible())
                menu = qobject_cast<QMenu*>(widget);
        }
        return menu != nullptr;
    };
    for (int attempt = 0; attempt < 3 && !menuShown(); ++attempt) {
        QWidget* page = view->webView().focusProxy();
        QTest::mouseClick(page, Qt::RightButton, {}, page->rect().center());
        (void)waitUntil(menuShown, std::chrono::seconds(3));
    }
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (const QAction* entry : menu->actions())
        offered.append(entry->text());
    EXPECT_TRUE(offered.contains(QStringLiteral("&Find in Page\u2026")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Zoom &In")));
    // The window adds five commands of its own, so a larger count shows that they did not replace
    // the engine's entries.
    EXPECT_GT(offered.size(), 5) << offered.join(u',').toStdString();
    for (QAction* entry : menu->actions()) {
        if (entry->text() == QStringLiteral("Zoom &In"))
            entry->trigger();
    }
    menu->close();
    // Steps differ in size along the scale: from 1.0 the next one is 1.1, while from 1.5 it is
    // 1.75.
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.1); }));
    view->basics().action(webapp::WindowCommand::ZoomOut)->trigger();
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(view->page().zoomFactor(), 1.0); }));
}

// Runs `answer` on each message box the app shows, one turn after it shows.
class DialogAnswerer final : public QObject {
public:
    explicit DialogAnswerer(std::function<void(QMessageBox&)> answer)
        : m_answer(std::move(answer))
    {
        // A filter on the application sees the events of its objects before they do, so a box can
        // be caught without knowing who creates it.
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(DialogAnswerer)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                // Queued, so the answer runs from the box's own loop and not in the middle of its
                // show event. The box is held by a guarded pointer in case it is gone by then, and
                // a pending call is dropped if this object is destroyed first.
                QMetaObject::invokeMethod(
                    this,
                    [this, box = QPointer<QMessageBox>(box)] {
                        if (box)
                            m_answer(*box);
                    },
                    Qt::QueuedConnection);
            }
        }
        // Only watches: the event still goes on to the box.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMessageBox&)> m_answer;
};

class AppDialogTest : public WebWindowTest {
protected:
    void SetUp() override
    {
        // Makes open() leave out the confirm hook, so the question reaches the app's message box.
        appDialogs = true;
        WebWindowTest::SetUp();
    }
};

// The engine's own dialog is titled "Javascript Confirm - " and the page's
// address; the app's is named after the page.
TEST_F(AppDialogTest, ThePagesQuestionIsNamedAfterThePage)
{
    open(QStringLiteral("/editor"));
    ASSERT_TRUE(showsPage(QStringLiteral("Editor")));
    QString title;
    QString text;
    // The dialog runs its own loop: it is answered from inside it, once shown.
    DialogAnswerer answerer([&](QMessageBox& box) {
        // Copied now, because the box is gone when the test compares them. Rejecting answers the
        // page's question with no, and the page then takes "no" as its title.
        title = box.windowTitle();
        text = box.text();
        box.reject();
    });
    ASSERT_TRUE(pressUntil("ask", [&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, QStringLiteral("Editor \u2014 Vandril"));
    EXPECT_EQ(text, QStringLiteral("Delete 3 nodes?"));
    EXPECT_TRUE(showsPage(QStringLiteral("no")));
}

} // namespace
} // namespace vandril::test
