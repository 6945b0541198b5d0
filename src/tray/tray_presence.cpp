/*
 * Decides from passed-in values whether the panel lives in the tray or in a window, and which icon
 * kind and placement fit. Nothing here keeps state: each TrayPresence returned has to be passed
 * into the next decideTrayPresence(), or the grace time and the one-time explanation start over.
 */
#include "tray/tray_presence.h"

#include <QCoreApplication>

namespace vandril::app {

TrayPresenceStep decideTrayPresence(const TrayPresence& presence, bool trayAvailable, std::chrono::milliseconds now)
{
    TrayPresenceStep step{presence, false};
    if (trayAvailable) {
        step.presence.home = PanelHome::Tray;
        step.presence.missingSince.reset();
        return step;
    }
    if (!step.presence.missingSince)
        step.presence.missingSince = now;
    // With the tray first missed at 10000 ms, the window takes over at 13000, boundary included. A
    // tray seen in between clears the mark, so the count starts again from zero.
    if (step.presence.home != PanelHome::Window && now - *step.presence.missingSince >= kTrayGrace) {
        step.presence.home = PanelHome::Window;
        step.explain = !presence.explained;
        step.presence.explained = true;
    }
    return step;
}

QString noTrayExplanation()
{
    return QCoreApplication::translate("TrayPresence",
                                       "vandril-companion: no system tray found; showing the panel in a window. "
                                       "The icon returns to the tray when a tray host runs (a panel with a system "
                                       "tray or notification area, or the desktop's tray extension).\n");
}

TrayIconKind iconKindFor(TrayHosts hosts)
{
    return hosts.statusNotifier ? TrayIconKind::StatusNotifierItem : TrayIconKind::XEmbed;
}

bool trayReachable(std::optional<TrayIconKind> icon, TrayHosts hosts)
{
    if (!icon)
        return hosts.statusNotifier || hosts.xembed;
    return *icon == TrayIconKind::StatusNotifierItem ? hosts.statusNotifier : hosts.xembed;
}

PanelPlacement panelPlacement(QStringView platformName)
{
    return platformName.startsWith(u"wayland") ? PanelPlacement::OwnWindow : PanelPlacement::NextToIcon;
}

} // namespace vandril::app
