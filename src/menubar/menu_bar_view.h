#pragma once

#include "menubar/panel_actions.h"
#include "menubar/panel_header.h"

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QAction;

namespace vandril::platform {
class Clock;
}

namespace vandril::service {
struct ServiceState;
} // namespace vandril::service

namespace vandril::menubar {

class ActionRow;
class PortSection;
class Switch;

// The tray panel: status, port, the application's actions as rows and
// switches. It only shows: it keeps no state of its own but the port text
// being edited, redraws from the service's state it is given and the
// actions' changes, and every click or entry goes to an action, which
// returns at once.
class MenuBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 248;

    // `clock` runs the rows' progress indicators.
    MenuBarView(const service::ServiceState& state, PanelActions actions, platform::Clock& clock, HeaderFacts facts = {},
                QWidget* parent = nullptr);
    ~MenuBarView() override;
    Q_DISABLE_COPY_MOVE(MenuBarView)

    [[nodiscard]] QString draftPort() const;
    // The service's state changed.
    void showState(const service::ServiceState& state);
    // The address "Open Vandril" opens, shown under it.
    void setServerAddress(const QString& address);
    // Gives the keyboard focus to the first control shown, as the panel
    // opens.
    void focusFirstControl();
    // The window without a tray closes by quitting.
    void quit();

Q_SIGNALS:
    // An action has opened something else; the panel's window should close.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildWebSection();
    QWidget* buildServiceSection();
    QWidget* buildStartAtLoginSection();
    // A row for `action`, or none for a null action; `dismisses` closes the
    // panel first, for an action that opens something else.
    ActionRow* rowFor(QAction* action, const QString& icon, const QString& label, bool dismisses, QWidget* parent);
    void render();
    void refreshDraftPort();

    std::unique_ptr<service::ServiceState> m_state;
    PanelActions m_actions;
    platform::Clock& m_clock;

    PanelHeader* m_header = nullptr;
    QWidget* m_nativeWindowRow = nullptr;
    QLabel* m_serverURL = nullptr;
    Switch* m_openAtLaunch = nullptr;
    PortSection* m_portSection = nullptr;
    ActionRow* m_uninstall = nullptr;
    QWidget* m_installedForm = nullptr;
    QWidget* m_installingForm = nullptr;
    QWidget* m_notInstalledForm = nullptr;
    ActionRow* m_startStop = nullptr;
    ActionRow* m_viewLogs = nullptr;
    Switch* m_startAtLogin = nullptr;
};

} // namespace vandril::menubar
