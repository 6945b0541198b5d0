#pragma once

#include <QIcon>
#include <QLatin1StringView>

namespace vandril::webwindow {

// The desktop entry every window of the app belongs to: the desktop takes
// the Wayland app_id and the X11 window's application from it, and with
// them the name and icon it shows in task bars and switchers.
inline constexpr QLatin1StringView kDesktopFileName{"com.vandril.app"};

// The app's icon: the installed theme's, else the one this program carries.
[[nodiscard]] QIcon appIcon();

// Names the process as the app and gives its windows the app's icon; after
// the application object exists, before the first window.
void applyAppIdentity();

} // namespace vandril::webwindow
