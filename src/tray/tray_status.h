#pragma once

#include "tray/stop_notice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace vandril::platform {
class Clock;
class DesktopNotifier;
} // namespace vandril::platform
namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// The stop notice's actions, as the notifier reports them.
inline constexpr QStringView kOpenPanelAction = u"default";
inline constexpr QStringView kViewLogsAction = u"view-logs";

// Keeps the tray icon's picture and tooltip on the service's state, and sends
// a desktop notice when the server stops with no operation of the app behind
// it: through `notifier`, or as the tray icon's own message when the desktop
// has no notification service.
class TrayStatus final : public QObject {
    Q_OBJECT
public:
    // The controller's service manager is asked why the server stopped;
    // `clock` times the samples the stop decision reads.
    // `iconNamed` says whether the tray may be offered the theme's icon of
    // that name.
    TrayStatus(service::ServiceController& controller, platform::DesktopNotifier& notifier,
               const platform::Clock& clock, std::function<bool(const QString&)> iconNamed, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TrayStatus)

    // The icon exists only once a tray is there to show it; from then on it
    // follows the service.
    void attachIcon(QSystemTrayIcon& trayIcon);

private:
    void onServiceChanged();
    void render();
    void sendStopNotice();
    static QCoro::Task<> notify(QPointer<TrayStatus> self);

    service::ServiceController& m_controller;
    platform::DesktopNotifier& m_notifier;
    const platform::Clock& m_clock;
    std::function<bool(const QString&)> m_iconNamed;
    QSystemTrayIcon* m_trayIcon = nullptr;
    StopNoticeMemory m_memory;
    std::optional<int> m_shownLook;
    QString m_shownToolTip;
};

} // namespace vandril::app
