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
class ProcessRunner;
}
namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// Keeps the tray icon's picture and tooltip on the service's state, and sends
// a desktop notice when the server stops with no operation of the app behind
// it.
class TrayStatus final : public QObject {
    Q_OBJECT
public:
    // `launchctl` is the service manager asked why the server stopped.
    TrayStatus(service::ServiceController& controller, QSystemTrayIcon& trayIcon, platform::ProcessRunner& runner,
               QString launchctl, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TrayStatus)

private:
    void onServiceChanged();
    void render();
    void sendStopNotice();
    static QCoro::Task<> notify(QPointer<TrayStatus> self, QString launchctl, QStringList arguments);

    service::ServiceController& m_controller;
    QSystemTrayIcon& m_trayIcon;
    platform::ProcessRunner& m_runner;
    QString m_launchctl;
    StopNoticeMemory m_memory;
    std::optional<int> m_shownLook;
    QString m_shownToolTip;
};

} // namespace vandril::app
