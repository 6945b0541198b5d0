#pragma once

#include "menubar/panel_rules.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

// The application's mark, drawn in one place for the tray and the panel
// header, with the service's state in a corner badge.
namespace vandril::menubar {

enum class ServiceLook { Running, Stopped, Working, Error };

// Decided in this order: an operation in progress, an error to show, running,
// stopped (a service that is not installed looks stopped).
// A running server that does not answer looks like an error.
[[nodiscard]] ServiceLook serviceLook(bool working, bool running, const QString& lastError, bool responding = true);

// "Vandril — " and the panel's status line, then, after an operation that
// failed, the first line of why: the icon's error look in words, for those
// who cannot see it. Screen readers read it as the tray icon's name.
[[nodiscard]] QString trayToolTip(const service::ServiceState& state);

// The mark at `size` logical pixels and `devicePixelRatio`: a dark disc with a
// light rim and a light glyph, so it stands out on dark and light panels
// alike. With a look, a badge in the lower right tells it by shape as well
// as by colour: a tick (running), a square (stopped), an open arc (working),
// a triangle with a bar (error). Transparent outside the disc and badge.
[[nodiscard]] QImage drawServiceMark(std::optional<ServiceLook> look, int size, qreal devicePixelRatio = 1.0);

// The same mark as an icon that draws itself at whatever size is asked for.
[[nodiscard]] QIcon serviceMarkIcon(std::optional<ServiceLook> look);

} // namespace vandril::menubar
