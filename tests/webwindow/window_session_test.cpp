/*
 * Drives a window session from the tray's end of a socket pair, both ends living in the test
 * process. Tests send messages through the tray's link, the session acts on them, and what it
 * sends back is gathered as a list of message types, while its finished signal is counted. Work on
 * either side is done as events are processed, so most expectations sit behind a wait. A state has
 * to be sent before a window can be presented. A second fixture adds a desktop shell on a private
 * bus whose answers the test holds back.
 */
#include "../service/service_fixture.h"
#include "../webapp/test_web_server.h"
#include "../webapp/web_view_input.h"
#include "private_bus.h"
#include "webapp/popup_window.h"
#include "webwindow/app_window_controller.h"
#include "webwindow/window_session.h"
#include "windowlink/window_link.h"

#include <QApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <optional>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace vandril::test {
namespace {

using webwindow::AppWindowController;
using windowlink::Message;
using windowlink::MessageType;

// The window process's side in this process, and the tray's end of the
// channel in the test's hands.
class WindowSessionTest : public ServiceFixture {
protected:
    // Starts without a bus of its own; the shell fixture overrides this to put its shell on the
    // bus first.
    void SetUp() override { start(); }

    // The session, told where the desktop's shell answers (the session bus
    // when not).
    void start(std::optional<QDBusConnection> desktopBus = {})
    {
        // One end goes to the tray's link and the other to the session, so messages pass through a
        // real stream socket and arrive in the order they were sent.
        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        tray = std::make_unique<windowlink::WindowLink>(ends[0], windowlink::Sender::window,
                                                        [this](const QString& line) { trayLog.append(line); });
        QObject::connect(tray.get(), &windowlink::WindowLink::received, tray.get(),
                         [this](const Message& message) { received.append(message.type); });
        webwindow::WindowSessionSettings settings;
        settings.profileFolder = home.file(QStringLiteral("Data/WebProfile"));
        settings.downloadsFolder = home.file(QStringLiteral("Downloads"));
        settings.askSavePath = false;
        settings.desktopBus = std::move(desktopBus);
        session = std::make_unique<webwindow::WindowSession>(ends[1], settings, &logger);
        // Counted rather than flagged, so a test that waits for exactly 1 can tell a single end
        // from none.
        QObject::connect(session.get(), &webwindow::WindowSession::finished, session.get(), [this] { ++finished; });
    }

    void TearDown() override
    {
        // With the session gone first, dropping the tray's end can no longer end it and raise the
        // count.
        session.reset();
        tray.reset();
        settleProfileFolder(home.file(QStringLiteral("Data/WebProfile")));
    }

    // By default nothing listens there: the overlay is all the page shows.
    void sendState(const QUrl& serverURL = QUrl(QStringLiteral("http://127.0.0.1:9")), bool running = true)
    {
        Message state = windowlink::messageOf(MessageType::state);
        state.state.serverURL = serverURL;
        state.state.running = running;
        tray->send(state);
    }

    QWidget* presented()
    {
        // Needs a state sent beforehand, or the session drops the request. If a window is already
        // there the wait ends at once, perhaps before this message has been handled, so callers
        // wait for its effects themselves. Gives null when no window comes in time.
        tray->send(windowlink::messageOf(MessageType::present));
        waitUntil([&] { return session->windows().window() != nullptr; });
        return session->windows().window();
    }

    // The tray asks for the sheet (the server answered); the sheet once shown.
    QDialog* greeted(QWidget& window)
    {
        Message sheet = windowlink::messageOf(MessageType::firstRunSheet);
        sheet.serverReady = true;
        tray->send(sheet);
        QDialog* dialog = nullptr;
        // The sheet is looked up again on each try because it need not exist until the message has
        // been handled. A sheet that exists but stays hidden counts as not shown.
        const bool shown = waitUntil([&] {
            dialog = window.findChild<QDialog*>(QStringLiteral("firstRunSheet"));
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

    bool receivedEventually(MessageType type)
    {
        // The list is never cleared, so a type that came in earlier in the test satisfies this at
        // once.
        return waitUntil([&] { return received.contains(type); });
    }

    RecordingLogger logger;
    std::unique_ptr<windowlink::WindowLink> tray;
    std::unique_ptr<webwindow::WindowSession> session;
    QList<MessageType> received;
    QStringList trayLog;
    int finished = 0;
};

TEST_F(WindowSessionTest, ShowsOneWindowAndBringsItForward)
{
    ASSERT_TRUE(receivedEventually(MessageType::hello));
    // Nothing to show before the tray has said what: dropped, not shown.
    tray->send(windowlink::messageOf(MessageType::present));
    // The log entry proves that the request was read and refused; without it, the missing window
    // could just mean that the message was still on its way.
    const auto dropped = [&] { return logger.errors.join(u'\n').contains(QStringLiteral("\"present\" out of order")); };
    EXPECT_TRUE(waitUntil(dropped)) << qPrintable(logger.errors.join(u'\n'));
    EXPECT_EQ(session->windows().window(), nullptr);

    sendState();
    QWidget* window = presented();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vandril"));
    // Upper bounds only, since the window opens smaller on a screen that has no room for its full
    // size.
    EXPECT_LE(window->width(), AppWindowController::kWidth);
    EXPECT_LE(window->height(), AppWindowController::kHeight);
    EXPECT_EQ(window->minimumSize(), QSize(720, 480));
    window->showMinimized();
    EXPECT_EQ(presented(), window);
    // The window was there already, so the call above may return before the session has handled
    // the request; the restored state has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return !(window->windowState() & Qt::WindowMinimized); }));
}

TEST_F(WindowSessionTest, TheSheetsAnswersGoToTheTray)
{
    sendState();
    QWidget* window = presented();
    ASSERT_NE(window, nullptr);
    QDialog* dialog = greeted(*window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("serverAddress")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("serverAddress"))->text(),
              QStringLiteral("http://127.0.0.1:9"));
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // The button is found by its label; if none matches, nothing is clicked and the wait for
        // the message below fails.
        if (button->text() == QStringLiteral("Open in Web Browser"))
            button->click();
    }
    ASSERT_TRUE(receivedEventually(MessageType::openInBrowser));
    // The answer may delete the sheet or merely hide it. The guarded pointer lets the check below
    // accept either without touching a deleted dialog.
    QPointer<QDialog> watched(dialog);
    // Return alone has to give the sheet's answer, with no button clicked.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(receivedEventually(MessageType::gotIt));
    EXPECT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }));
}

TEST_F(WindowSessionTest, TheSheetSaysWhatTheTraySaysNow)
{
    sendState();
    QWidget* window = presented();
    ASSERT_NE(window, nullptr);
    QDialog* dialog = greeted(*window);
    ASSERT_NE(dialog, nullptr);
    // Reads the label afresh on each call, so the waits below see the current text; a missing
    // label gives an empty string, which matches neither headline.
    const auto headline = [&] {
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("headline"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(headline(), QStringLiteral("Vandril is running"));
    EXPECT_NE(dialog->windowTitle(), window->windowTitle());

    // The server died: the sheet no longer says it runs.
    sendState(QUrl(QStringLiteral("http://127.0.0.1:9")), false);
    // Waited for because the state travels through the channel; the same open sheet has to change
    // its text, as no new sheet is asked for.
    EXPECT_TRUE(waitUntil([&] { return headline() == QStringLiteral("Vandril is stopped"); }))
        << headline().toStdString();
    sendState();
    EXPECT_TRUE(waitUntil([&] { return headline() == QStringLiteral("Vandril is running"); }))
        << headline().toStdString();
    // A window shown again brings its sheet with it.
    window->activateWindow();
    // The main window was activated just before, so the focus has to move to the sheet for the
    // next check to pass.
    EXPECT_EQ(presented(), window);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
}

TEST_F(WindowSessionTest, ClosingTheWindowTellsTheTrayAndEndsTheSession)
{
    sendState();
    QWidget* window = presented();
    ASSERT_NE(window, nullptr);
    window->close();
    // Both are needed: the tray learns of the close by message, and the session reports its own
    // end once.
    ASSERT_TRUE(receivedEventually(MessageType::closed));
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }));
}

TEST_F(WindowSessionTest, TheTrayGoingEndsTheSession)
{
    sendState();
    ASSERT_NE(presented(), nullptr);
    // Destroying the link closes its socket, so the session has only the lost connection to go by,
    // not a message.
    tray.reset();
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }));
}

TEST_F(WindowSessionTest, AMessageFromTheWrongSideIsLoggedAndTheChannelStillWorks)
{
    ASSERT_TRUE(receivedEventually(MessageType::hello));
    // This type is an answer the window gives to the tray, so the session must refuse it when it
    // comes from the tray.
    tray->send(windowlink::messageOf(MessageType::gotIt));
    sendState();
    EXPECT_NE(presented(), nullptr);
    // The window above came from messages sent after the refused one, so that one has been read by
    // now. Exactly one entry also shows that the state and the request caused no errors.
    ASSERT_EQ(logger.errors.size(), 1);
    EXPECT_TRUE(logger.errors.constFirst().contains(QStringLiteral("from the wrong side")))
        << logger.errors.constFirst().toStdString();
}

TEST_F(WindowSessionTest, ThePagesOwnWindowsKeepTheSessionUntilTheLastCloses)
{
    // A server that really answers is needed here, as the popup has to be opened by a page.
    TestWebServer server;
    sendState(server.url());
    auto* window = qobject_cast<webapp::WebAppView*>(presented());
    ASSERT_NE(window, nullptr);
    window->page().load(server.url(QStringLiteral("/popups")));
    ASSERT_TRUE(
        waitUntil([&] { return !window->page().isLoading() && window->page().title() == QStringLiteral("Popups"); },
                  std::chrono::seconds(20)));
    // A key press that reaches the engine before it settled the focus is dropped.
    const auto popupShown = [&] {
        const QList<webapp::PopupWindow*> popups = session->windows().popups();
        return !popups.isEmpty() && popups.constFirst()->isVisible();
    };
    pressReturnOn(*window, "same");
    // Pressed a second time only when no popup has shown within three seconds, so a press that
    // worked is not followed by another.
    if (!waitUntil(popupShown, std::chrono::seconds(3)))
        pressReturnOn(*window, "same");
    ASSERT_TRUE(waitUntil(popupShown, std::chrono::seconds(20)));
    // Guarded, as the popup belongs to the session's windows and not to the test.
    QPointer<webapp::PopupWindow> popup = session->windows().popups().constFirst();

    window->close();
    ASSERT_TRUE(waitUntil([&] { return session->windows().window() == nullptr; }));
    // The main window is gone for good; its page's window keeps the process.
    bool answered = false;
    // The script's answer shows that the popup's page still runs after the main window has gone.
    // The round trip also gives the session time to end wrongly before the two checks that follow.
    popup->page().runJavaScript(QStringLiteral("1"), [&answered](const QVariant&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(received.contains(MessageType::closed));

    popup->close();
    // With the popup closed nothing is left open, and only now do the end and the message to the
    // tray come.
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(receivedEventually(MessageType::closed));
}

// Started ahead of a show that never came, then told to close as the tray
// quits: nothing is open, so nothing else would end it.
TEST_F(WindowSessionTest, ClosingWithoutAWindowEndsTheSession)
{
    ASSERT_TRUE(receivedEventually(MessageType::hello));
    sendState();
    // The state was sent but no window was asked for, so the session has to end on this message
    // itself instead of on a window's closing.
    tray->send(windowlink::messageOf(MessageType::close));
    EXPECT_TRUE(receivedEventually(MessageType::closed));
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }));
}

// Plasma's shell, busy: each question waits until the test answers it.
class SlowStrutManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell.StrutManager")
public:
    void answerAll(const QRect& area)
    {
        // The list is emptied before the replies go out, so no question gets two answers.
        for (const QDBusMessage& question : std::exchange(questions, {}))
            bus.send(question.createReply(QVariant::fromValue(area)));
    }

    // Unconnected until SetUp replaces it with the connection the shell is registered on.
    QDBusConnection bus{QString()};
    QList<QDBusMessage> questions;

public Q_SLOTS:
    QRect availableScreenRect(const QString& /*screenName*/)
    {
        // Holds back the automatic reply; the value returned below is ignored, and the caller
        // waits until a reply is built from the stored message.
        setDelayedReply(true);
        questions.append(message());
        return {};
    }
};

// The first window of a run and the desktop's shell: on Plasma's Wayland
// session only the shell knows what its panels leave free, and a window
// placed before it has answered reaches under the panel.
class WindowSessionShellTest : public WindowSessionTest {
protected:
    void SetUp() override
    {
        // The base SetUp is deliberately not called: it would start a session that knows nothing
        // of the private bus. The shell is registered before the session starts, since the session
        // asks without being prompted.
        ASSERT_TRUE(desktop.isRunning());
        shell.bus = desktop.connect(QStringLiteral("shell"));
        ASSERT_TRUE(shell.bus.registerObject(QStringLiteral("/StrutManager"), &shell, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(shell.bus.registerService(QStringLiteral("org.kde.plasmashell")));
        start(desktop.connect(QStringLiteral("window")));
    }

    PrivateBus desktop;
    SlowStrutManager shell;
};

TEST_F(WindowSessionShellTest, TheFirstWindowWaitsForTheShellAndFitsWhatItLeavesFree)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Makes sure that the question is open before a window is requested, so the request meets a
    // shell that has not answered.
    ASSERT_TRUE(waitUntil([&] { return !shell.questions.isEmpty(); }));

    sendState();
    tray->send(windowlink::messageOf(MessageType::present));
    // Answered by the link itself once it has read what came before.
    tray->send(windowlink::messageOf(MessageType::ping));
    ASSERT_TRUE(waitUntil([&] { return received.contains(MessageType::pong); }));
    // The pong shows that the link has read the request sent before the ping, so the missing
    // window means waiting, not a message still under way.
    EXPECT_EQ(session->windows().window(), nullptr) << "a window was placed before the shell answered";

    // A panel along the bottom.
    const QRect screenArea = screen->geometry();
    // Cuts a quarter off the bottom: a screen 800 by 600 leaves 800 by 450 free.
    const QRect free = screenArea.adjusted(0, 0, 0, -screenArea.height() / 4);
    shell.answerAll(free);
    // The request is not sent again; the one made earlier has to take effect once the answer is
    // in.
    ASSERT_TRUE(waitUntil([&] { return session->windows().window() != nullptr; }));
    QWidget* window = session->windows().window();
    // Measured with the frame, so that a title bar or border reaching outside the free area fails
    // as well.
    EXPECT_TRUE(free.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "x" << window->frameGeometry().height();
}

} // namespace
} // namespace vandril::test

#include "window_session_test.moc"
