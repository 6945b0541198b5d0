/*
 * Gives the panel and the tray's menu one shared set of QActions, so a change of the service's
 * state shows in both. State flows in through stateChanged to render, which takes each action's
 * look from actionLook. Clicks flow out through perform, which calls a function of the environment
 * or an operation of the controller. Except for setUp, those operations go through startTask,
 * which queues them on the controller's event loop; the actions learn of the outcome only through
 * another stateChanged.
 */
#include "tray/service_actions.h"

#include "menubar/panel_rules.h"
#include "platform/detach.h"
#include "service/service_controller.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace vandril::app {

namespace {

// The enumerator's value is its slot in m_actions, which is only as long as kServiceActions. The
// enumerators must therefore run from zero without gaps, and a new one must be listed in that
// array too, or the highest index would fall past the end.
std::size_t indexOf(ServiceAction action)
{
    return static_cast<std::size_t>(action);
}

} // namespace

// The braces fill visible, enabled and checked, in that order. With the service installed, running
// and idle, stop is shown and enabled while start and set up are hidden; once `working` is set,
// stop stays visible but is disabled. Uninstall stays enabled even during an operation, and start
// at login follows only its own flag.
ActionLook actionLook(ServiceAction action, const service::ServiceState& state)
{
    const bool idle = !state.working;
    switch (action) {
    case ServiceAction::startService:
        return {state.installed && !state.running, idle, false};
    case ServiceAction::stopService:
        return {state.installed && state.running, idle, false};
    case ServiceAction::setUpService:
        return {!state.installed, idle, false};
    case ServiceAction::uninstallService:
        return {state.installed, true, false};
    case ServiceAction::startAtLogin:
        return {true, true, state.startAtLogin};
    case ServiceAction::openInBrowser:
    case ServiceAction::viewLogs:
    case ServiceAction::checkForUpdates:
    case ServiceAction::quit:
        break;
    }
    // These do not depend on the service and keep ActionLook's defaults: visible, enabled,
    // unchecked.
    return {};
}

QString actionText(ServiceAction action)
{
    switch (action) {
    case ServiceAction::openInBrowser:
        return QCoreApplication::translate("ServiceActions", "Open in Web Browser");
    case ServiceAction::viewLogs:
        return QCoreApplication::translate("ServiceActions", "View Logs");
    case ServiceAction::startService:
        return QCoreApplication::translate("ServiceActions", "Start Service");
    case ServiceAction::stopService:
        return QCoreApplication::translate("ServiceActions", "Stop Service");
    case ServiceAction::setUpService:
        return QCoreApplication::translate("ServiceActions", "Set Up Service\u2026");
    case ServiceAction::uninstallService:
        return QCoreApplication::translate("ServiceActions", "Uninstall Service\u2026");
    case ServiceAction::startAtLogin:
        return QCoreApplication::translate("ServiceActions", "Start at Login");
    case ServiceAction::checkForUpdates:
        return QCoreApplication::translate("ServiceActions", "Check for Updates\u2026");
    case ServiceAction::quit:
        return QCoreApplication::translate("ServiceActions", "Quit");
    }
    return {};
}

ServiceActions::ServiceActions(service::ServiceController& controller, ActionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_env(std::move(environment))
{
    // perform calls this function without testing it first, unlike the others, so an empty one
    // must be filled here.
    if (!m_env.confirmRemoval)
        m_env.confirmRemoval = [](std::function<void(bool)> done) {
            menubar::showRemovalAlert(nullptr, std::move(done));
        };
    for (const ServiceAction which : kServiceActions) {
        auto* action = new QAction(actionText(which), this);
        action->setCheckable(which == ServiceAction::startAtLogin);
        // QAction emits triggered for a user's choice or a trigger() call but not for
        // setChecked(), so render can move the tick without starting an operation.
        connect(action, &QAction::triggered, this, [this, which] { perform(which); });
        m_actions[indexOf(which)] = action;
    }
    m_status = new QAction(this);
    m_status->setObjectName(QStringLiteral("serviceStatus"));
    connect(&m_controller, &service::ServiceController::stateChanged, this, &ServiceActions::render);
    // The signal brings only later changes; without this call the status line would have no text
    // until the first one.
    render(m_controller.state());
}

ServiceActions::~ServiceActions() = default;

QAction* ServiceActions::action(ServiceAction which) const
{
    return m_actions[indexOf(which)];
}

menubar::PanelActions ServiceActions::panelActions()
{
    menubar::PanelActions actions;
    actions.openInBrowser = action(ServiceAction::openInBrowser);
    // The log window arrives with its window controller; until then no dead row.
    actions.viewLogs = m_env.showLogViewer ? action(ServiceAction::viewLogs) : nullptr;
    actions.startService = action(ServiceAction::startService);
    actions.stopService = action(ServiceAction::stopService);
    actions.setUpService = action(ServiceAction::setUpService);
    actions.uninstallService = action(ServiceAction::uninstallService);
    actions.startAtLogin = action(ServiceAction::startAtLogin);
    actions.checkForUpdates = action(ServiceAction::checkForUpdates);
    actions.quit = action(ServiceAction::quit);
    // The caller may keep this callback longer than this object lives, so it holds a guarded
    // pointer and does nothing once that is null.
    actions.changePort = [self = QPointer<ServiceActions>(this)](int port) {
        if (self)
            self->changePort(port);
    };
    return actions;
}

void ServiceActions::fillMenu(QMenu& menu, QAction* openPanel, QAction* openWindow) const
{
    if (openPanel) {
        menu.addAction(openPanel);
        // The connection ties the two actions together, not the menu, and lasts until one of them
        // is destroyed. Each further call with the same openPanel adds another, and one click on
        // the status line would then trigger it that many times.
        connect(m_status, &QAction::triggered, openPanel, &QAction::trigger);
    }
    menu.addAction(m_status);
    menu.addSeparator();
    if (openWindow)
        menu.addAction(openWindow);
    menu.addAction(action(ServiceAction::openInBrowser));
    menu.addAction(action(ServiceAction::viewLogs));
    menu.addSeparator();
    for (const ServiceAction which : {ServiceAction::startService, ServiceAction::stopService,
                                      ServiceAction::setUpService, ServiceAction::uninstallService})
        menu.addAction(action(which));
    menu.addSeparator();
    menu.addAction(action(ServiceAction::startAtLogin));
    menu.addSeparator();
    menu.addAction(action(ServiceAction::checkForUpdates));
    menu.addAction(action(ServiceAction::quit));
}

void ServiceActions::render(const service::ServiceState& state)
{
    for (const ServiceAction which : kServiceActions) {
        const ActionLook look = actionLook(which, state);
        QAction* action = m_actions[indexOf(which)];
        action->setVisible(look.visible);
        action->setEnabled(look.enabled);
        if (action->isCheckable())
            action->setChecked(look.checked);
    }
    m_status->setText(menubar::statusLine(state).text);
}

void ServiceActions::perform(ServiceAction which)
{
    switch (which) {
    case ServiceAction::openInBrowser:
        if (m_env.openURL && m_env.serverURL)
            m_env.openURL(m_env.serverURL());
        return;
    case ServiceAction::viewLogs:
        if (m_env.showLogViewer)
            m_env.showLogViewer();
        return;
    case ServiceAction::startService:
        startTask([](service::ServiceController& controller) { return controller.start(); });
        return;
    case ServiceAction::stopService:
        startTask([](service::ServiceController& controller) { return controller.stop(); });
        return;
    case ServiceAction::setUpService:
        m_controller.setUp();
        return;
    case ServiceAction::uninstallService:
        // The answer may come after this object is gone, hence the guarded pointer. A false answer
        // starts nothing.
        m_env.confirmRemoval([self = QPointer<ServiceActions>(this)](bool remove) {
            if (remove && self)
                self->startTask([](service::ServiceController& controller) { return controller.uninstall(); });
        });
        return;
    case ServiceAction::startAtLogin: {
        // The tick shows the controller's value, not the click.
        const bool wanted = !m_controller.state().startAtLogin;
        // Qt has already flipped a checkable action by the time it reports the click. With start
        // at login off, the click ticks the item, `wanted` becomes true and this line takes the
        // tick away again; render sets it once the controller publishes the new state.
        action(which)->setChecked(m_controller.state().startAtLogin);
        startTask([wanted](service::ServiceController& controller) { return controller.setStartAtLogin(wanted); });
        return;
    }
    case ServiceAction::checkForUpdates:
        if (m_env.checkForUpdates)
            m_env.checkForUpdates();
        return;
    case ServiceAction::quit:
        if (m_env.quit)
            m_env.quit();
        return;
    }
}

void ServiceActions::changePort(int port)
{
    startTask([port](service::ServiceController& controller) { return controller.changePort(port); });
}

// An operation should be a plain function that returns the controller's task, not a coroutine
// itself: its captures are destroyed with the queued lambda, while the task may still be running.
void ServiceActions::startTask(std::function<QCoro::Task<>(service::ServiceController&)> operation)
{
    // Queued on the controller, so the click returns before the operation
    // takes its first step, and the operation outlives the panel.
    QPointer<service::ServiceController> controller(&m_controller);
    // The controller is also the context object, so Qt drops the queued call if the controller is
    // destroyed before delivery.
    QMetaObject::invokeMethod(
        &m_controller,
        [controller, operation = std::move(operation)] {
            if (controller)
                platform::detach(operation(*controller));
        },
        Qt::QueuedConnection);
}

} // namespace vandril::app
