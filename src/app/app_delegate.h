#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vandril::platform {
class FileManager;
class FileWatcher;
class HttpClient;
class Logger;
class LoginItem;
class Pauser;
class Preferences;
class ProcessRunner;
} // namespace vandril::platform

namespace vandril::service {
class ServiceController;
}

namespace vandril::updates {
class DialogUpdatePresenter;
class UpdateController;
} // namespace vandril::updates

namespace vandril::menubar {
class MenuBarPanel;
class MenuBarView;
} // namespace vandril::menubar

namespace vandril::app {

class LogViewerWindowController;

// The composition root: owns the platform services, the one service
// controller, the update controller, the tray icon and its panel for the
// whole run.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    [[nodiscard]] service::ServiceController& serviceController() const { return *m_serviceController; }
    [[nodiscard]] QSystemTrayIcon& trayIcon() const { return *m_trayIcon; }
    // Created on first use, exactly once; the panel is its first user.
    [[nodiscard]] updates::UpdateController& updateController();
    // The one log window; show() it from anywhere.
    [[nodiscard]] LogViewerWindowController& logViewer() const { return *m_logViewer; }

private:
    void buildTray();
    void buildTrayMenu();
    void refreshTrayMenu();
    void togglePanel();

    std::unique_ptr<platform::Preferences> m_preferences;
    std::unique_ptr<platform::Logger> m_logger;
    std::unique_ptr<platform::ProcessRunner> m_processRunner;
    std::unique_ptr<platform::HttpClient> m_http;
    std::unique_ptr<platform::Pauser> m_pauser;
    std::unique_ptr<platform::FileWatcher> m_fileWatcher;
    std::unique_ptr<platform::LoginItem> m_loginItem;
    std::unique_ptr<updates::DialogUpdatePresenter> m_updatePresenter;
    std::unique_ptr<service::ServiceController> m_serviceController;
    std::unique_ptr<updates::UpdateController> m_updateController;
    std::unique_ptr<platform::FileManager> m_fileManager;
    std::unique_ptr<LogViewerWindowController> m_logViewer;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<menubar::MenuBarPanel> m_panel;
    menubar::MenuBarView* m_panelView = nullptr;

    struct TrayActions {
        QAction* startService = nullptr;
        QAction* stopService = nullptr;
        QAction* setUpService = nullptr;
        QAction* uninstallService = nullptr;
        QAction* startAtLogin = nullptr;
    } m_trayActions;
};

} // namespace vandril::app
