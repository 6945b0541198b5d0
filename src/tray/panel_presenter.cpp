#include "tray/panel_presenter.h"

#include "menubar/menu_bar_panel.h"
#include "menubar/menu_bar_view.h"
#include "menubar/panel_window.h"
#include "tray/panel_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdio>

namespace vandril::app {

namespace {

// Only XEmbed trays say where the icon is: Qt's StatusNotifierItem icon
// has no geometry, and its host's position comes another way.
std::optional<QRect> iconArea(const QSystemTrayIcon& trayIcon)
{
    const QRect icon = trayIcon.geometry();
    return icon.isValid() && !icon.isEmpty() ? std::optional<QRect>(icon) : std::nullopt;
}

QList<ScreenArea> screenAreas()
{
    QList<ScreenArea> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append({primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->geometry(), screen->availableGeometry()});
    }
    return areas;
}

} // namespace

PanelPresenter::PanelPresenter(std::function<menubar::MenuBarView*()> makeView,
                               std::function<QSystemTrayIcon&()> trayIcon, std::function<bool()> trayAvailable,
                               std::function<std::optional<QPoint>()> trayRequest, PanelPlacement placement,
                               menubar::PanelFrame frame, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_makeView(std::move(makeView))
    , m_trayIcon(std::move(trayIcon))
    , m_trayAvailable(std::move(trayAvailable))
    , m_trayRequest(std::move(trayRequest))
    , m_placement(placement)
    , m_frame(frame)
    , m_clock(clock)
{
}

PanelPresenter::~PanelPresenter()
{
    m_timer.reset();
    // The view belongs to whichever window holds it; the pop-up is its home.
    if (m_panel)
        m_panel->adoptView();
}

void PanelPresenter::buildPanel()
{
    if (m_view)
        return;
    m_view = m_makeView();
    m_panel = std::make_unique<menubar::MenuBarPanel>(m_view, m_clock);
    m_window = std::make_unique<menubar::PanelWindow>(m_frame);
    // With no tray, the window is the only way in: closing it is quitting,
    // and the service keeps running as with Quit. Opened from the tray icon
    // it only goes away.
    connect(m_window.get(), &menubar::PanelWindow::closedByUser, this, [this] {
        if (m_presence.home == PanelHome::Window)
            m_view->quit();
    });
}

bool PanelPresenter::panelVisible() const
{
    return m_view && m_view->isVisible();
}

QWidget* PanelPresenter::shownWindow() const
{
    return m_window && m_window->isVisible() ? m_window.get() : nullptr;
}

menubar::PanelWindow& PanelPresenter::window()
{
    buildPanel();
    return *m_window;
}

menubar::MenuBarPanel& PanelPresenter::popup()
{
    buildPanel();
    return *m_panel;
}

void PanelPresenter::start()
{
    m_startedAt = m_clock.now();
    update(std::chrono::milliseconds{0});
    m_timer = m_clock.repeat(kTrayCheckInterval, [this] { update(sinceStart()); });
}

std::chrono::milliseconds PanelPresenter::sinceStart() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_startedAt.value());
}

void PanelPresenter::update(std::chrono::milliseconds now)
{
    const TrayPresenceStep step = decideTrayPresence(m_presence, m_trayAvailable(), now);
    const PanelHome before = m_presence.home;
    m_presence = step.presence;
    if (step.explain)
        std::fputs(noTrayExplanation().toLocal8Bit().constData(), stderr);
    if (m_presence.home != before)
        moveTo(m_presence.home);
}

void PanelPresenter::recheck()
{
    if (m_startedAt)
        update(sinceStart());
}

void PanelPresenter::moveTo(PanelHome home)
{
    switch (home) {
    case PanelHome::Undecided:
        break;
    case PanelHome::Tray:
        m_windowWaiting = false;
        if (m_view) {
            m_window->hide();
            m_panel->adoptView();
        }
        // Qt docks a visible icon whenever an XEmbed tray appears, and
        // registers it again with a StatusNotifierItem watcher that
        // restarts; this makes sure it is visible.
        m_trayIcon().show();
        break;
    case PanelHome::Window:
        openWindowUnlessHeld();
        break;
    }
}

void PanelPresenter::openWindowUnlessHeld()
{
    if (!m_windowHeld) {
        presentInWindow();
        return;
    }
    moveViewToWindow();
    m_windowWaiting = true;
}

void PanelPresenter::holdWindow(bool held)
{
    m_windowHeld = held;
    if (!held && std::exchange(m_windowWaiting, false) && m_presence.home == PanelHome::Window)
        presentInWindow();
}

void PanelPresenter::moveViewToWindow()
{
    buildPanel();
    m_panel->hide();
    m_window->adopt(m_view);
}

void PanelPresenter::presentInWindow()
{
    m_windowWaiting = false;
    moveViewToWindow();
    m_window->present();
}

void PanelPresenter::toggleFromTray()
{
    if (m_presence.home == PanelHome::Window) {
        m_windowWaiting = false;
        m_window->present();
        return;
    }
    buildPanel();
    if (m_placement == PanelPlacement::OwnWindow) {
        // Whether the window still has the focus is no guide: on many
        // desktops a click on the tray takes it.
        if (m_window->isVisible())
            m_window->hide();
        else
            presentInWindow();
        return;
    }
    m_panel->toggle(popupPlacement());
}

void PanelPresenter::present()
{
    if (m_presence.home == PanelHome::Window) {
        m_windowWaiting = false;
        m_window->present();
        return;
    }
    buildPanel();
    if (m_placement == PanelPlacement::OwnWindow) {
        presentInWindow();
        return;
    }
    if (m_panel->isVisible()) {
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }
    m_panel->showAt(popupPlacement());
}

std::function<QPoint(QSize)> PanelPresenter::popupPlacement()
{
    // The pointer is the last resort: a keyboard, or a tray that opened
    // the menu, leaves it anywhere.
    const PanelAnchor anchor{iconArea(m_trayIcon()), m_trayRequest ? m_trayRequest() : std::nullopt, QCursor::pos()};
    return [anchor](QSize panel) { return panelOrigin(anchor, panel, screenAreas()); };
}

} // namespace vandril::app
