// The first window of a run and the desktop's shell: on Plasma's Wayland
// session only the shell knows what its panels leave free, and a window
// placed before it has answered reaches under the panel.

#include "../service/service_fixture.h"
#include "private_bus.h"
#include "test_support.h"
#include "webwindow/app_window_controller.h"
#include "webwindow/window_session.h"
#include "windowlink/window_link.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <utility>

#include <sys/socket.h>

namespace vandril::test {
namespace {

using windowlink::Message;
using windowlink::MessageType;

// Plasma's shell, busy: each question waits until the test answers it.
class SlowStrutManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell.StrutManager")
public:
    // Takes the list out before replying, so a question is answered once and a later call deals
    // only with questions that came in since.
    void answerAll(const QRect& area)
    {
        for (const QDBusMessage& question : std::exchange(questions, {}))
            bus.send(question.createReply(QVariant::fromValue(area)));
    }

    // Not connected until SetUp assigns the shell's connection; the replies must leave on the
    // connection the questions came in on.
    QDBusConnection bus{QString()};
    QList<QDBusMessage> questions;

public Q_SLOTS:
    QRect availableScreenRect(const QString& /*screenName*/)
    {
        // Tells Qt D-Bus not to reply when the slot returns, so the empty rectangle below never
        // reaches the caller. The stored message is what the later reply is built from.
        setDelayedReply(true);
        questions.append(message());
        return {};
    }
};

class WindowSessionShellTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.isRunning());
        // The object and its name have to be on the bus before the session exists, because the
        // session asks its question on its own, without any message from the tray.
        shell.bus = desktop.connect(QStringLiteral("shell"));
        ASSERT_TRUE(shell.bus.registerObject(QStringLiteral("/StrutManager"), &shell, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(shell.bus.registerService(QStringLiteral("org.kde.plasmashell")));

        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // The second argument names the side whose messages this end accepts: the tray's end
        // listens to the window.
        tray = std::make_unique<windowlink::WindowLink>(ends[0], windowlink::Sender::window, [](const QString&) {});
        QObject::connect(tray.get(), &windowlink::WindowLink::received, tray.get(),
                         [this](const Message& message) { received.append(message.type); });
        webwindow::WindowSessionSettings settings;
        settings.profileFolder = home.file(QStringLiteral("Data/WebProfile"));
        settings.downloadsFolder = home.file(QStringLiteral("Downloads"));
        settings.askSavePath = false;
        // A second connection to the private bus, so the question really crosses it instead of
        // going to the user's session bus.
        settings.desktopBus = desktop.connect(QStringLiteral("window"));
        session = std::make_unique<webwindow::WindowSession>(ends[1], settings, &logger);
    }

    void TearDown() override
    {
        // The session goes first, while the tray's end is still open; the profile folder is
        // settled once nothing here uses it any more.
        session.reset();
        tray.reset();
        settleProfileFolder(home.file(QStringLiteral("Data/WebProfile")));
    }

    PrivateBus desktop;
    SlowStrutManager shell;
    RecordingLogger logger;
    std::unique_ptr<windowlink::WindowLink> tray;
    std::unique_ptr<webwindow::WindowSession> session;
    QList<MessageType> received;
};

TEST_F(WindowSessionShellTest, TheFirstWindowWaitsForTheShellAndFitsWhatItLeavesFree)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The question must be pending before the tray asks for a window, otherwise the check below
    // would not show that the window waits for the answer.
    ASSERT_TRUE(waitUntil([&] { return !shell.questions.isEmpty(); }));

    Message state = windowlink::messageOf(MessageType::state);
    state.state.serverURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    state.state.running = true;
    tray->send(state);
    tray->send(windowlink::messageOf(MessageType::present));
    // Answered by the link itself once it has read what came before.
    tray->send(windowlink::messageOf(MessageType::ping));
    ASSERT_TRUE(waitUntil([&] { return received.contains(MessageType::pong); }));
    EXPECT_EQ(session->windows().window(), nullptr) << "a window was placed before the shell answered";

    // A panel along the bottom.
    const QRect screenArea = screen->geometry();
    // A quarter of the height is taken away at the bottom: on a screen 600 high that is 150, which
    // leaves 450.
    const QRect free = screenArea.adjusted(0, 0, 0, -screenArea.height() / 4);
    shell.answerAll(free);
    ASSERT_TRUE(waitUntil([&] { return session->windows().window() != nullptr; }));
    QWidget* window = session->windows().window();
    // The frame geometry counts the title bar and borders too, so they also have to stay clear of
    // the panel.
    EXPECT_TRUE(free.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "x" << window->frameGeometry().height();
}

} // namespace
} // namespace vandril::test

#include "window_session_shell_test.moc"
