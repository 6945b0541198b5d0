#pragma once

#include <QString>

namespace vandril::platform {

// What the widget toolkit finds a display by.
struct DisplayEnvironment {
    QString display;        // $DISPLAY
    QString waylandDisplay; // $WAYLAND_DISPLAY
    QString qpaPlatform;    // $QT_QPA_PLATFORM: the toolkit's platform(s), ';'-separated
};

// Whether windows can be shown at all. Without a display the toolkit aborts
// the process at start-up, so a program that needs one asks first and says
// what to do instead.
[[nodiscard]] bool hasGraphicalSession(const DisplayEnvironment& environment);

[[nodiscard]] DisplayEnvironment currentDisplayEnvironment();

// Whether the user switched off the title bars the toolkit draws on Wayland
// ($QT_WAYLAND_DISABLE_WINDOWDECORATION).
[[nodiscard]] bool toolkitTitleBarsOff();

} // namespace vandril::platform
