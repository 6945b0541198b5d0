#pragma once

#include "app/stop_notice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QSystemTrayIcon;

namespace vandril::platform {
class DesktopNotifier;
class ProcessRunner;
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
    // `launchctl` is the service manager asked why the server stopped.
    TrayStatus(service::ServiceController& controller, platform::DesktopNotifier& notifier,
               platform::ProcessRunner& runner, QString launchctl, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TrayStatus)

    // The icon exists only once a tray is there to show it; from then on it
    // follows the service.
    void attachIcon(QSystemTrayIcon& trayIcon);

private:
    void onServiceChanged();
    void render();
    void sendStopNotice();
    static QCoro::Task<> notify(QPointer<TrayStatus> self, QString launchctl, QStringList arguments);

    service::ServiceController& m_controller;
    platform::DesktopNotifier& m_notifier;
    QSystemTrayIcon* m_trayIcon = nullptr;
    platform::ProcessRunner& m_runner;
    QString m_launchctl;
    StopNoticeMemory m_memory;
    std::optional<int> m_shownLook;
    QString m_shownToolTip;
};

} // namespace vandril::app
