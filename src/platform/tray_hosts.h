#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vandril::platform {

// Whether a StatusNotifierItem host (the tray of KDE Plasma, of GNOME's
// AppIndicator extension, of waybar, …) is on the session bus, followed as
// its watcher comes, goes and registers hosts. Asks the bus by itself, and
// every second while a watcher is there without a host, since a watcher
// that is still starting may not answer yet and need not announce its host;
// changed() follows every change of the answer.
class StatusNotifierHostWatcher final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHostWatcher(QDBusConnection bus, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StatusNotifierHostWatcher)

    [[nodiscard]] bool hostRegistered() const { return m_hostRegistered; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    // Asks the watcher again; replies to older questions are dropped.
    void refresh();

private:
    void set(bool hostRegistered);

    QDBusConnection m_bus;
    QTimer m_askAgain;
    bool m_hostRegistered = false;
    quint64 m_question = 0;
};

// The desktop the session runs, as XDG_CURRENT_DESKTOP names it
// ("GNOME", "KDE", "ubuntu:GNOME"); empty when unknown.
[[nodiscard]] QString currentDesktop();

// Whether an XEmbed system tray (the X11 tray protocol) runs on the
// application's X display; false when the application is not on X11.
[[nodiscard]] bool xembedTrayPresent();

} // namespace vandril::platform
