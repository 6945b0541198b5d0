#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

// Where the panel lives: in the system tray, or, on a desktop without one, in
// an ordinary window. Pure: the tray's availability and the time come in as
// values.
namespace vandril::app {

// Tray hosts often start after the applications of a session, and restart
// now and then: this long without a tray before the window is shown.
inline constexpr std::chrono::milliseconds kTrayGrace{3000};
// How often the tray's availability is asked again, for the whole run.
inline constexpr std::chrono::milliseconds kTrayCheckInterval{1000};

enum class PanelHome {
    Undecided, // start-up, no tray yet, still within the grace time
    Tray,
    Window,
};

struct TrayPresence {
    PanelHome home = PanelHome::Undecided;
    // Since when the tray has been missing (time since start); at start-up
    // it counts as missing from the first moment.
    std::optional<std::chrono::milliseconds> missingSince = std::chrono::milliseconds{0};
    bool explained = false;
    friend bool operator==(const TrayPresence&, const TrayPresence&) = default;
};

struct TrayPresenceStep {
    TrayPresence presence;
    // Say once on standard error why the panel is in a window.
    bool explain = false;
};

// `now` is the time since start. A tray that is there takes the panel at
// once; one missing for kTrayGrace hands it to the window.
[[nodiscard]] TrayPresenceStep decideTrayPresence(const TrayPresence& presence, bool trayAvailable,
                                                  std::chrono::milliseconds now);

// The standard-error text, in the user's language.
[[nodiscard]] QString noTrayExplanation();

// The trays the desktop offers right now.
struct TrayHosts {
    // A StatusNotifierItem host is registered with the watcher on the bus.
    bool statusNotifier = false;
    // An XEmbed tray owns the X screen's tray selection.
    bool xembed = false;
};

enum class TrayIconKind {
    StatusNotifierItem,
    XEmbed,
};

// The kind of icon Qt makes when the icon is created with `hosts` there: it
// asks the bus for a StatusNotifierItem host once, at the first icon, and
// keeps that answer for the whole run.
[[nodiscard]] TrayIconKind iconKindFor(TrayHosts hosts);

// Whether the panel can live in the tray. Before the icon exists any host
// will do, since the icon is then made for it; afterwards only a host of the
// kind the icon was made for can show it.
[[nodiscard]] bool trayReachable(std::optional<TrayIconKind> icon, TrayHosts hosts);

enum class PanelPlacement {
    // A pop-up next to the tray icon.
    NextToIcon,
    // The panel's own window, where the window manager puts it.
    OwnWindow,
};

// Wayland lets no client place a window, nor says where a tray icon is: a
// pop-up there would open anywhere, so the panel opens as its own window.
[[nodiscard]] PanelPlacement panelPlacement(QStringView platformName);

} // namespace vandril::app
