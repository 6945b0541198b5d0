#pragma once

#include "app/tray_presence.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace vandril::menubar {
class MenuBarPanel;
class MenuBarView;
class PanelWindow;
} // namespace vandril::menubar

namespace vandril::app {

// Shows the one panel view where the desktop lets the user reach it: in the
// pop-up under the tray icon, or, while there is no tray, in an ordinary
// window. Asks for the tray again every second for the whole run, since Qt
// docks the icon by itself when a tray appears but says nothing about it.
class PanelPresenter final : public QObject {
    Q_OBJECT
public:
    PanelPresenter(menubar::MenuBarView* view, QSystemTrayIcon& trayIcon, std::function<bool()> trayAvailable,
                   QObject* parent = nullptr);
    ~PanelPresenter() override;
    Q_DISABLE_COPY_MOVE(PanelPresenter)

    // Takes the first decision and starts asking again every second.
    void start();
    // One decision at `now` (time since start); the timer's step, callable
    // by hand.
    void update(std::chrono::milliseconds now);

    // The tray icon was clicked: open or close the pop-up next to it.
    void toggleFromTray();
    // Brings the panel forward wherever it lives.
    void present();

    [[nodiscard]] PanelHome home() const { return m_presence.home; }
    [[nodiscard]] menubar::PanelWindow& window() const { return *m_window; }
    [[nodiscard]] menubar::MenuBarPanel& popup() const { return *m_panel; }

private:
    void moveTo(PanelHome home);

    menubar::MenuBarView* m_view;
    QSystemTrayIcon& m_trayIcon;
    std::function<bool()> m_trayAvailable;
    std::unique_ptr<menubar::MenuBarPanel> m_panel;
    std::unique_ptr<menubar::PanelWindow> m_window;
    TrayPresence m_presence;
    QElapsedTimer m_sinceStart;
    QTimer m_timer;
};

} // namespace vandril::app
