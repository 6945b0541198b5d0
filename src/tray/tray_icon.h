#pragma once

#include "menubar/status_icon.h"

#include <QIcon>
#include <QString>
#include <QStringView>

#include <functional>

namespace vandril::app {

// The icon theme's name of the tray icon in `look`, in the symbolic style:
// a tray that draws icons by name (GNOME's top bar, KDE's panel) paints it
// in its bar's colours like the icons beside it, at its own size. The badge
// is part of the drawing and tells the state by its shape.
[[nodiscard]] QString trayIconName(menubar::ServiceLook look);

// The tray icon in `look`: the drawn mark, at every size a tray may ask for,
// for the trays that take pictures only; and, when `themeHas` the symbolic
// name (the package installed it), that name as well for the trays that
// prefer a name. A name the tray cannot find would show no icon at all.
[[nodiscard]] QIcon trayIcon(menubar::ServiceLook look, const std::function<bool(const QString&)>& themeHas);

// Whether the trays of the desktop named `currentDesktop` (as in
// XDG_CURRENT_DESKTOP, a colon-separated list) paint symbolic icons in their
// bar's colours. GNOME's and KDE's do; others draw the named icon as it is,
// dark on a dark bar, where the drawn mark stands out on any.
[[nodiscard]] bool traysTintSymbolicIcons(QStringView currentDesktop);

} // namespace vandril::app
