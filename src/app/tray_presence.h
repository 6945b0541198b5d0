#pragma once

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

// The standard-error text.
[[nodiscard]] const char* noTrayExplanation();

} // namespace vandril::app
