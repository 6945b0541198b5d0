#pragma once

#include "platform/services.h"
#include "platform/session_bus.h"
#include "tray/question_order.h"
#include "tray/tray_presence.h"

#include <QObject>

#include <QRect>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vandril::platform {
class DesktopNotifier;
class FileManager;
class StatusNotifierHostWatcher;
class TrayActivationWatch;
} // namespace vandril::platform

namespace vandril::service {
class ServiceController;
}

namespace vandril::updates {
class DialogUpdatePresenter;
class UpdateController;
} // namespace vandril::updates

namespace vandril::firstrun {
class FirstRunController;
}

namespace vandril::app {

class AppSettings;
class ServiceActions;
class WebWindowClient;
class SystemPlatform;
class PanelPresenter;
class TrayStatus;
class LogViewerWindowController;

// The composition root: owns the platform services, the one service
// controller, the update controller, the tray icon and its panel for the
// whole run.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // `runtimeFolder` is the user's own (platform::userRuntimeFolder): the
    // session's markers go there. `sessionBus` is what the start found of
    // the bus: one that did not answer is not asked again by the tray, whose
    // every first call would wait it out.
    AppDelegate(QString runtimeFolder, platform::SessionBusReach sessionBus, QObject* parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    [[nodiscard]] service::ServiceController& serviceController() const { return *m_serviceController; }
    [[nodiscard]] AppSettings& settings() const { return *m_settings; }
    // Made once a tray is there to show it, so that Qt picks the kind of
    // icon that tray shows.
    [[nodiscard]] QSystemTrayIcon& trayIcon();
    // Created on first use, exactly once; the panel is its first user.
    [[nodiscard]] updates::UpdateController& updateController();
    // Shows the panel: the pop-up at the tray icon, or the panel's window
    // (raised, un-minimised) on a desktop without a tray.
    void presentPanel();
    // The web-app window, raised, with the first-run sheet when that is
    // still due: the tray menu's "Open Vandril" and a second start.
    void presentAppWindow();
    // The one log window; show() it from anywhere.
    [[nodiscard]] LogViewerWindowController& logViewer() const { return *m_logViewer; }

private:
    void buildTray(bool sessionBusAnswers);
    [[nodiscard]] TrayHosts trayHosts() const;
    void onNoticeAction(const QString& key);
    // The window process failed: a notice, or a message box without a
    // notification service.
    void tellWindowUnavailable(const QString& reason);

    std::unique_ptr<SystemPlatform> m_platform;
    std::unique_ptr<updates::DialogUpdatePresenter> m_updatePresenter;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<service::ServiceController> m_serviceController;
    std::unique_ptr<updates::UpdateController> m_updateController;
    std::unique_ptr<platform::HttpClient> m_feedHttp;
    std::unique_ptr<WebWindowClient> m_webWindow;
    std::unique_ptr<firstrun::FirstRunController> m_firstRunController;
    std::unique_ptr<platform::FileManager> m_fileManager;
    std::unique_ptr<LogViewerWindowController> m_logViewer;
    std::unique_ptr<platform::DesktopNotifier> m_notifier;
    std::unique_ptr<platform::StatusNotifierHostWatcher> m_trayHosts;
    std::unique_ptr<platform::TrayActivationWatch> m_trayActivations;
    std::unique_ptr<ServiceActions> m_actions;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::optional<TrayIconKind> m_trayIconKind;
    std::unique_ptr<PanelPresenter> m_presenter;
    std::unique_ptr<TrayStatus> m_trayStatus;
    QuestionOrder m_questions;
};

} // namespace vandril::app
