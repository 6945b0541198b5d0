#pragma once

#include "../service/service_fixture.h"
#include "menubar/action_row.h"
#include "menubar/menu_bar_view.h"
#include "menubar/panel_widgets.h"
#include "menubar/panel_actions.h"
#include "platform/detach.h"

#include <QAction>
#include <QMap>

#include <QLabel>
#include <QLineEdit>

#include <QCoreApplication>

namespace vandril::test {

// The panel's rows, by label.
inline const QString kWebRow = QStringLiteral("Open in Web Browser");
inline const QString kStart = QStringLiteral("Start Service");
inline const QString kStop = QStringLiteral("Stop Service");
inline const QString kUninstall = QStringLiteral("Uninstall Service");
inline const QString kSetUp = QStringLiteral("Set Up Service\u2026");
inline const QString kUpdates = QStringLiteral("Check for Updates\u2026");
inline const QString kQuit = QStringLiteral("Quit");

// A panel over the real service controller, whose launchctl, login item and
// preferences are the service tests' fakes. Its actions are plain ones that
// count their triggers, unless a test supplies the application's.
class MenuBarFixture : public ServiceFixture {
protected:
    // The actions the panel gets; `windowRow`: the web-app window's row too.
    virtual menubar::PanelActions makeActions(bool windowRow)
    {
        const auto make = [this](const char* name, bool checkable = false) {
            auto* action = new QAction(QString::fromUtf8(name), &actionOwner);
            action->setCheckable(checkable);
            QObject::connect(action, &QAction::triggered, &actionOwner, [this, name] { ++triggered[QString::fromUtf8(name)]; });
            return action;
        };
        menubar::PanelActions actions;
        if (windowRow) {
            actions.openAppWindow = make("openAppWindow");
            actions.openWindowAtLaunch = make("openWindowAtLaunch", true);
        }
        actions.openInBrowser = make("openInBrowser");
        if (withLogViewer)
            actions.viewLogs = make("viewLogs");
        actions.startService = make("startService");
        actions.stopService = make("stopService");
        actions.stopService->setVisible(false);
        actions.setUpService = make("setUpService");
        actions.setUpService->setVisible(false);
        actions.uninstallService = make("uninstallService");
        actions.startAtLogin = make("startAtLogin", true);
        actions.checkForUpdates = make("checkForUpdates");
        actions.quit = make("quit");
        actions.changePort = [this](int port) { platform::detach(controller->changePort(port)); };
        return actions;
    }

    void TearDown() override
    {
        clock.holdPauses = false;
        clock.releaseAll();
        if (controller) {
            EXPECT_TRUE(waitUntil([&] { return !controller->state().working; }));
        }
        view.reset();
        releaseActions();
        controller.reset();
    }

    void build(bool nativeWindowEntryEnabled = false, std::optional<platform::BundleInfo> bundle = std::nullopt)
    {
        service::ServiceEnvironment env = environment();
        if (bundle)
            env.bundle = *bundle;
        controller = std::make_unique<service::ServiceController>(env);
        actions = makeActions(nativeWindowEntryEnabled);
        menubar::HeaderFacts panelEnvironment;
        panelEnvironment.shortVersion = env.bundle.shortVersion;
        panelEnvironment.buildVersion = env.bundle.version;
        panelEnvironment.serviceManagerName = env.manager->name();
        view = std::make_unique<menubar::MenuBarView>(controller->state(), actions, clock, panelEnvironment);
        QObject::connect(controller.get(), &service::ServiceController::stateChanged, view.get(),
                         &menubar::MenuBarView::showState);
        view->show();
    }

    // Catches the next operation at its first pause, with the work under way.
    void holdAtFirstPause() { clock.holdPauses = true; }

    // Lets what is queued run and a minute of virtual time pass: whatever
    // was going to happen has happened.
    void letTimePass()
    {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::minutes(1));
        QCoreApplication::processEvents();
    }

    // The shown rows, top to bottom.
    [[nodiscard]] QStringList visibleRows() const
    {
        QStringList labels;
        for (const menubar::ActionRow* row : view->findChildren<menubar::ActionRow*>())
            if (row->isVisibleTo(view.get()))
                labels.append(row->label());
        return labels;
    }

    [[nodiscard]] menubar::ActionRow* row(const QString& label) const
    {
        for (menubar::ActionRow* candidate : view->findChildren<menubar::ActionRow*>())
            if (candidate->label() == label)
                return candidate;
        ADD_FAILURE() << "no row " << qPrintable(label);
        return nullptr;
    }

    [[nodiscard]] QLabel* label(const char* name) const { return view->findChild<QLabel*>(QLatin1String(name)); }
    [[nodiscard]] QLineEdit* portField() const { return view->findChild<QLineEdit*>(QStringLiteral("portField")); }

    [[nodiscard]] bool shows(const QString& text) const
    {
        for (const QLabel* l : view->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(view.get()))
                return true;
        return false;
    }

    [[nodiscard]] QString agentPort() const
    {
        return readAgent().value(QStringLiteral("EnvironmentVariables")).toMap().value(QStringLiteral("PORT")).toString();
    }

    // Whatever made the actions lets go of them before the controller goes.
    virtual void releaseActions() {}

    std::unique_ptr<service::ServiceController> controller;
    QObject actionOwner;
    menubar::PanelActions actions;
    std::unique_ptr<menubar::MenuBarView> view;
    QMap<QString, int> triggered;
    // Set before build(): the panel gets a log window to open.
    bool withLogViewer = false;
};

} // namespace vandril::test
