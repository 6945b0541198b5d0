#pragma once

#include "menubar/panel_actions.h"

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QAction;
class QLineEdit;

namespace vandril::platform {
class Clock;
}

namespace vandril::service {
class ServiceController;
struct ServiceState;
} // namespace vandril::service

namespace vandril::menubar {

class ActionRow;
class StatusDot;
class Switch;

// What the panel needs of the application around it.
struct MenuBarEnvironment {
    QIcon appIcon;
};

// The tray panel: status, port, the application's actions as rows and
// switches. It keeps no state of its own but the port text being edited; it
// redraws from the controller's state and the actions' changes, and every
// click triggers an action, which returns at once.
class MenuBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 248;

    // `clock` runs the rows' progress indicators.
    MenuBarView(service::ServiceController& controller, PanelActions actions, platform::Clock& clock,
                MenuBarEnvironment environment = {}, QWidget* parent = nullptr);
    ~MenuBarView() override;
    Q_DISABLE_COPY_MOVE(MenuBarView)

    [[nodiscard]] QString draftPort() const;
    // The address "Open Vandril" opens, shown under it.
    void setServerAddress(const QString& address);
    // The window without a tray closes by quitting.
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
    // A row for `action`, or none for a null action; `dismisses` closes the
    // panel first, for an action that opens something else.
    ActionRow* rowFor(QAction* action, const QString& icon, const QString& label, bool dismisses, QWidget* parent);
    void render();
    void refreshDraftPort();
    void submitPort();

    service::ServiceController& m_controller;
    PanelActions m_actions;
    platform::Clock& m_clock;
    MenuBarEnvironment m_env;
    // What the last state said, so that only news moves the port field.
    QString m_lastErrorSeen;
    qint64 m_portSeen = 0;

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
    ActionRow* m_uninstall = nullptr;
    QWidget* m_installedForm = nullptr;
    QWidget* m_installingForm = nullptr;
    QWidget* m_notInstalledForm = nullptr;
    ActionRow* m_startStop = nullptr;
    ActionRow* m_viewLogs = nullptr;
    Switch* m_startAtLogin = nullptr;
};

} // namespace vandril::menubar
