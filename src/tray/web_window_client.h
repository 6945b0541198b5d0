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
class WebWindowClient final : public QObject {
    Q_OBJECT
public:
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
    // The first-run sheet on the window, if it is open.
    void showFirstRunSheet(bool serverReady);
    // Runs `quit` once the window has closed, the page agreeing (at once
    // without a window); does nothing if the page's user chooses to stay.
    void closeThenQuit(std::function<void()> quit);

    // The window process's id, or 0.
    [[nodiscard]] qint64 processId() const;

Q_SIGNALS:
    // The window process ended, whichever way.
    void processEnded();
    // The window's user asked for one of the shared actions.
    void requested(vandril::app::ServiceAction action);

private:
    bool start();
    // Closes the channel of a process that never showed a window: it ends
    // by itself, as it does when this process goes.
    void endPrepared();
    QCoro::Task<> endPreparedAfterLifetime(quint64 generation);
    void sendState();
    void onMessage(const windowlink::Message& message);
    void onFinished(int exitCode, bool crashed);
    void log(const QString& line) const;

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
};

} // namespace vandril::app
