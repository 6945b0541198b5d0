#pragma once

#include "tray/tray_presence.h"
#include "platform/clock.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;
class QWidget;

namespace vandril::menubar {
class MenuBarPanel;
class MenuBarView;
class PanelWindow;
enum class PanelFrame;
} // namespace vandril::menubar

namespace vandril::app {

// Shows the one panel view where the desktop lets the user reach it: from
// the tray icon (in a pop-up next to it, or on Wayland in the panel's own
// window), or, while there is no tray, in an ordinary window. Asks for the
// tray again every second for the whole run, since an XEmbed tray says
// nothing when it appears. The view and its two homes are built the first
// time the panel is shown: a tray app may run for days without that.
class PanelPresenter final : public QObject {
    Q_OBJECT
public:
    // `trayIcon` makes the icon on first use; it is asked for only once a
    // tray is there, since Qt decides the icon's kind when it is made.
    // `makeView` builds the panel's view on first need; the presenter's
    // windows own it from then on. `trayRequest` is where the tray last
    // asked the icon to open, when it says. The asking again, and the
    // pop-up's telling a reopening click from the closing one, run on
    // `clock`. The panel's window has the `frame` given.
    PanelPresenter(std::function<menubar::MenuBarView*()> makeView, std::function<QSystemTrayIcon&()> trayIcon,
                   std::function<bool()> trayAvailable, std::function<std::optional<QPoint>()> trayRequest,
                   PanelPlacement placement, menubar::PanelFrame frame, platform::Clock& clock,
                   QObject* parent = nullptr);
    ~PanelPresenter() override;
    Q_DISABLE_COPY_MOVE(PanelPresenter)

    // Takes the first decision and starts asking again every second.
    void start();
    // One decision at `now` (time since start); the timer's step, callable
    // by hand.
    void update(std::chrono::milliseconds now);
    // A decision now, for a tray that says when it comes and goes.
    void recheck();

    // The tray icon was clicked: open or close the panel.
    void toggleFromTray();
    // Brings the panel forward wherever it lives.
    void present();
    // While `held`, the panel's window of a desktop without a tray does not
    // open by itself: the first-run sheet is up, and the window opened over
    // it would hide the one window that asks the user something. It opens
    // when let go, if it would have meanwhile; an explicit present() opens
    // it at once.
    void holdWindow(bool held);

    [[nodiscard]] PanelHome home() const { return m_presence.home; }
    // Whether the view has been built yet.
    [[nodiscard]] bool panelBuilt() const { return m_view != nullptr; }
    [[nodiscard]] bool panelVisible() const;
    // The panel's window while it is shown, for what the panel asks to
    // stand over; null in the tray's pop-up, which goes with the focus.
    [[nodiscard]] QWidget* shownWindow() const;
    // The panel's two homes, built if they are not yet.
    [[nodiscard]] menubar::PanelWindow& window();
    [[nodiscard]] menubar::MenuBarPanel& popup();

private:
    void buildPanel();
    [[nodiscard]] std::chrono::milliseconds sinceStart() const;
    void moveTo(PanelHome home);
    // The view into the window, out of the pop-up, without showing it.
    void moveViewToWindow();
    void presentInWindow();
    // The window's own show, unless it is held.
    void openWindowUnlessHeld();
    // Next to the icon, from what is known of it now.
    [[nodiscard]] std::function<QPoint(QSize)> popupPlacement();

    std::function<menubar::MenuBarView*()> m_makeView;
    menubar::MenuBarView* m_view = nullptr;
    std::function<QSystemTrayIcon&()> m_trayIcon;
    std::function<bool()> m_trayAvailable;
    std::function<std::optional<QPoint>()> m_trayRequest;
    PanelPlacement m_placement;
    menubar::PanelFrame m_frame;
    std::unique_ptr<menubar::MenuBarPanel> m_panel;
    std::unique_ptr<menubar::PanelWindow> m_window;
    TrayPresence m_presence;
    bool m_windowHeld = false;
    // The window would have opened while held.
    bool m_windowWaiting = false;
    platform::Clock& m_clock;
    std::optional<platform::Clock::TimePoint> m_startedAt;
    std::unique_ptr<platform::ClockTimer> m_timer;
};

} // namespace vandril::app
