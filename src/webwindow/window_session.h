#pragma once

#include "platform/clock.h"
#include "platform/desktop_free_areas.h"
#include "webapp/shown_service.h"
#include "webwindow/relayed_zoom.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace vandril::platform {
class Logger;
}

namespace vandril::windowlink {
class WindowLink;
struct Message;
} // namespace vandril::windowlink

namespace vandril::firstrun {
class FirstRunView;
}

namespace vandril::webwindow {

class AppWindowController;

struct WindowSessionSettings {
    // Where the web engine keeps the server's cookies and storage.
    QString profileFolder;
    QString downloadsFolder;
    // Asks the user where to save downloads; off in tests.
    bool askSavePath = true;
    // Where the desktop's shell answers; the session bus when unset.
    std::optional<QDBusConnection> desktopBus;
};

// The window process's side of the channel: shows what the tray process
// sends and tells it what the user does. finished() means the process has
// nothing left to do: its window closed, or the tray process went away.
class WindowSession final : public QObject {
    Q_OBJECT
public:
    WindowSession(qintptr socketDescriptor, WindowSessionSettings settings, platform::Logger* logger,
                  QObject* parent = nullptr);
    ~WindowSession() override;
    Q_DISABLE_COPY_MOVE(WindowSession)

    [[nodiscard]] AppWindowController& windows() const { return *m_windows; }

Q_SIGNALS:
    void finished();

private:
    void receive(const windowlink::Message& message);
    void onMessage(const windowlink::Message& message);
    void showSheet(bool serverReady);
    void endWhenNothingIsOpen();
    void log(const QString& line) const;

    platform::Logger* m_logger;
    platform::SystemClock m_clock;
    std::unique_ptr<windowlink::WindowLink> m_link;
    webapp::ShownService m_service;
    RelayedZoom m_zoom;
    // On Wayland the toolkit knows nothing of the desktop's panels; Plasma's
    // shell says what they leave free.
    platform::DesktopFreeAreas m_freeAreas;
    // What the tray says before the shell has answered for every screen
    // waits, in order: a window placed without the answer reaches under
    // Plasma's panel on a first run. The shell answers or fails within 2 s.
    qsizetype m_firstAnswersDue = 0;
    QList<windowlink::Message> m_held;
    std::unique_ptr<AppWindowController> m_windows;
    QPointer<firstrun::FirstRunView> m_sheetView;
    bool m_trayShown = true;
    bool m_quitting = false;
    bool m_finished = false;
};

} // namespace vandril::webwindow
