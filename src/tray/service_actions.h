#pragma once

#include "menubar/panel_actions.h"
#include "menubar/removal_alert.h"
#include "service/service_state.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace vandril::service {
class ServiceController;
}

namespace vandril::app {

// The actions the panel and the tray's menu share.
enum class ServiceAction {
    openInBrowser,
    viewLogs,
    startService,
    stopService,
    setUpService,
    uninstallService,
    startAtLogin,
    checkForUpdates,
    quit,
};

inline constexpr std::array kServiceActions{
    ServiceAction::openInBrowser,    ServiceAction::viewLogs,     ServiceAction::startService,
    ServiceAction::stopService,      ServiceAction::setUpService, ServiceAction::uninstallService,
    ServiceAction::startAtLogin,     ServiceAction::checkForUpdates, ServiceAction::quit,
};

struct ActionLook {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    friend bool operator==(const ActionLook&, const ActionLook&) = default;
};

// How an action shows in `state`: start and stop take turns on an installed
// service, set up stands in for both without one, and none of them takes a
// click while an operation is under way.
[[nodiscard]] ActionLook actionLook(ServiceAction action, const service::ServiceState& state);

// The menu's text of each action.
[[nodiscard]] QString actionText(ServiceAction action);

// What the actions reach beyond the controller.
struct ActionEnvironment {
    std::function<QUrl()> serverURL;
    std::function<void(const QUrl&)> openURL;
    std::function<void()> showLogViewer;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    menubar::ConfirmRemoval confirmRemoval;
};

// The actions, made once and kept on the controller's state. Operations on
// the service start after the click has returned, and outlive whatever
// showed the action.
class ServiceActions final : public QObject {
    Q_OBJECT
public:
    ServiceActions(service::ServiceController& controller, ActionEnvironment environment, QObject* parent = nullptr);
    ~ServiceActions() override;
    Q_DISABLE_COPY_MOVE(ServiceActions)

    [[nodiscard]] QAction* action(ServiceAction which) const;
    // For the panel; the window's own actions are the caller's to add.
    [[nodiscard]] menubar::PanelActions panelActions();
    // The tray's menu: `openPanel` first, then the service's state in words,
    // then `openWindow` and the actions in the panel's order. The state line
    // is an item like the others, so that arrow keys reach it and a screen
    // reader reads it; choosing it opens the panel too.
    void fillMenu(QMenu& menu, QAction* openPanel, QAction* openWindow) const;
    // What a click on `which` does, for a request that came another way
    // (the web window's own buttons).
    void perform(ServiceAction which);
    // The server moves to `port`; returns at once, as a click does.
    void changePort(int port);

private:
    void render(const service::ServiceState& state);
    // Runs `operation` on the controller as its own task, after the click
    // has returned.
    void startTask(std::function<QCoro::Task<>(service::ServiceController&)> operation);

    service::ServiceController& m_controller;
    ActionEnvironment m_env;
    std::array<QAction*, kServiceActions.size()> m_actions{};
    // The state in words, near the top of the menu.
    QAction* m_status = nullptr;
};

} // namespace vandril::app
