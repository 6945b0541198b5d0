#pragma once

#include "menubar/removal_alert.h"

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;

namespace vandril::service {
class ServiceController;
}
namespace vandril::updates {
class UpdateController;
}

namespace vandril::menubar {

class ActionRow;
class StatusDot;
class Switch;

// What the panel needs of the application around it. Every member has a
// working default except the window openers: their rows stay hidden until
// the application supplies them.
struct MenuBarEnvironment {
    QIcon appIcon;
    std::function<void()> showAppWindow;
    std::function<void()> showLogViewer;
    std::function<void(const QUrl&)> openURL;
    ConfirmRemoval confirmRemoval;
    std::function<void()> quit;
};

// The tray panel: status, port, service actions, start at login, updates and
// quit. It keeps no state of its own but the port text being edited; it
// redraws from the controller's change signals, and every click hands the
// work to the controller and returns at once.
class MenuBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 248;

    MenuBarView(service::ServiceController& controller, updates::UpdateController& updater,
                bool nativeWindowEntryEnabled = false, MenuBarEnvironment environment = {},
                QWidget* parent = nullptr);
    ~MenuBarView() override;
    Q_DISABLE_COPY_MOVE(MenuBarView)

    [[nodiscard]] QString draftPort() const;
    [[nodiscard]] bool nativeWindowEntryEnabled() const { return m_nativeWindowEntryEnabled; }

    // The panel's actions, shared with the tray's context menu.
    void openInWebBrowser();
    void openAppWindow();
    void startService();
    void stopService();
    void viewLogs();
    void uninstallService();
    void setUpService();
    void setStartAtLogin(bool enabled);
    void checkForUpdates();
    void quit();

Q_SIGNALS:
    // An action has opened something else; the panel's window should close.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildWebSection();
    QWidget* buildPortSection();
    QWidget* buildServiceSection();
    QWidget* buildStartAtLoginSection();
    void render();
    void refreshDraftPort();
    void submitPort();
    // Runs `operation` on the controller as its own task on the main thread,
    // after the click has returned.
    void startTask(std::function<QCoro::Task<>(service::ServiceController&)> operation);

    service::ServiceController& m_controller;
    updates::UpdateController& m_updater;
    const bool m_nativeWindowEntryEnabled;
    MenuBarEnvironment m_env;

    QLabel* m_appIcon = nullptr;
    QLabel* m_versionLine = nullptr;
    StatusDot* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_lastError = nullptr;
    QLabel* m_settingsError = nullptr;
    QWidget* m_nativeWindowRow = nullptr;
    QLabel* m_serverURL = nullptr;
    Switch* m_openAtLaunch = nullptr;
    QLineEdit* m_portField = nullptr;
    QWidget* m_installedForm = nullptr;
    QWidget* m_installingForm = nullptr;
    QWidget* m_notInstalledForm = nullptr;
    ActionRow* m_startStop = nullptr;
    ActionRow* m_viewLogs = nullptr;
    Switch* m_startAtLogin = nullptr;
};

} // namespace vandril::menubar
