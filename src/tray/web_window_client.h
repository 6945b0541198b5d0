#pragma once

#include "tray/service_actions.h"
#include "windowlink/window_message.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;

namespace vandril::platform {
class Clock;
class Logger;
class Preferences;
} // namespace vandril::platform

namespace vandril::service {
class ServiceController;
}

namespace vandril::windowlink {
class WindowLink;
} // namespace vandril::windowlink

namespace vandril::app {

class AppSettings;

// The shared action a request from the window stands for, if it is one: the
// window's buttons do what the panel's do, through the same actions.
[[nodiscard]] std::optional<ServiceAction> requestedAction(windowlink::MessageType type);

struct WebWindowSettings {
    // The window process's executable (Contents/Helpers/vandril-web-window).
    QString program;
    QString profileFolder;
    QString downloadsFolder;
    // Whether the icon is in the tray now; empty counts as yes.
    std::function<bool()> trayShown;
    // Where each server's zoom is kept; may be null.
    platform::Preferences* preferences = nullptr;
    platform::Logger* logger = nullptr;
    // How long a process started by prepare() waits for present(), on `clock`.
    std::chrono::milliseconds preparedLifetime{std::chrono::seconds(20)};
    platform::Clock* clock = nullptr;
};

// The web-app window, shown by a process of its own so that this one never
// loads the web engine. Starts that process when the window is first shown,
// hands it a socket pair's other end, and keeps it told of what it shows;
// the window process ends when its window closes, and a crash of it costs
// this process one log line, the next present() starting a fresh one.
//
// The process is not trusted to behave: one that does not greet in time,
// does not answer a ping after a show or a close, sends what cannot be read
// or speaks another version of the channel is cut off and ended (SIGTERM,
// then SIGKILL after a grace period), the user is told, and the next
// present() starts afresh. One that does not end after its window closed
// gets the same grace period.
class WebWindowClient final : public QObject {
    Q_OBJECT
public:
    // From start until the window process says hello.
    static constexpr std::chrono::milliseconds kGreetingTimeout{std::chrono::seconds(20)};
    // From a ping until its pong.
    static constexpr std::chrono::milliseconds kAnswerTimeout{std::chrono::seconds(10)};
    // From a closed window (or channel) until the process has ended by itself.
    static constexpr std::chrono::milliseconds kExitGrace{std::chrono::seconds(5)};
    // From SIGTERM until SIGKILL.
    static constexpr std::chrono::milliseconds kKillGrace{std::chrono::seconds(3)};

    // `appSettings` says where the server is reached.
    WebWindowClient(service::ServiceController& controller, const AppSettings& appSettings, WebWindowSettings settings,
                    QObject* parent = nullptr);
    ~WebWindowClient() override;
    Q_DISABLE_COPY_MOVE(WebWindowClient)

    // The window, shown and brought forward; started when there is none.
    void present();
    // Starts the window's process, showing nothing yet, when a show is
    // likely (the tray menu opened): the engine starts while the user picks
    // "Open Vandril". Ended when no present() follows within
    // preparedLifetime, so nothing stays behind at idle.
    void prepare();
    // The first-run sheet on the window, if it is open: whether it was
    // sent. firstRunSheetEnded() follows once it is gone.
    bool showFirstRunSheet(bool serverReady);
    // Runs `quit` once the window has closed, the page agreeing (at once
    // without a window); does nothing if the page's user chooses to stay.
    void closeThenQuit(std::function<void()> quit);

    // The window process's id, or 0.
    [[nodiscard]] qint64 processId() const;

Q_SIGNALS:
    // The window process greeted, or answered a ping: its event loop runs.
    void processAnswered();
    // The window process ended, whichever way.
    void processEnded();
    // The first-run sheet sent is gone: answered, or closed with its window
    // or process.
    void firstRunSheetEnded();
    // The window's user asked for one of the shared actions.
    void requested(vandril::app::ServiceAction action);
    // The window could not be shown, or was closed, for `reason` (a sentence
    // for the user); the next present() tries again with a new process.
    void windowUnavailable(const QString& reason);

private:
    bool start();
    // Closes the channel of a process that never showed a window: it ends
    // by itself, as it does when this process goes.
    void endPrepared();
    QCoro::Task<> endPreparedAfterLifetime(quint64 generation);
    void sendState();
    void onMessage(const windowlink::Message& message);
    void onFinished(int exitCode, bool crashed);
    void endSheet();
    void log(const QString& line) const;
    // Sends a ping; a pong must come within `timeout`.
    void expectAnswer(std::chrono::milliseconds timeout);
    QCoro::Task<> failUnlessAnswered(quint64 ping, std::chrono::milliseconds timeout);
    // While a close waits on the page (its leave prompt), the process must
    // keep answering.
    QCoro::Task<> keepAskingWhileClosing(quint64 process);
    // The process is cut off: no more messages, ended now, the user told.
    void fail(const QString& reason);
    // Ends the process unless it has ended after `grace`: SIGTERM (at once
    // with no grace), and SIGKILL kKillGrace later.
    void endAfter(std::chrono::milliseconds grace);
    QCoro::Task<> endProcess(quint64 process, std::chrono::milliseconds grace);

    service::ServiceController& m_controller;
    const AppSettings& m_appSettings;
    WebWindowSettings m_settings;
    QProcess* m_process = nullptr;
    std::unique_ptr<windowlink::WindowLink> m_link;
    bool m_closing = false;
    bool m_presentAfterExit = false;
    // Started by prepare(), no present() since.
    bool m_prepared = false;
    // Each prepare() restarts the lifetime; an older wait finds its number stale.
    quint64 m_preparedGeneration = 0;
    std::function<void()> m_quitAfterClose;
    // Each start's number: a wait that finds another number is about an
    // earlier process.
    quint64 m_processGeneration = 0;
    bool m_greeted = false;
    // present() was called for this process: its failure is the user's news.
    bool m_shown = false;
    // The last ping sent, and the last one answered.
    quint64 m_pingsSent = 0;
    quint64 m_pingsAnswered = 0;
    bool m_failed = false;
    // A first-run sheet was sent to this process and has not ended.
    bool m_sheetUp = false;
};

} // namespace vandril::app
