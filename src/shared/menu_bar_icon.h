#pragma once

#include <QIcon>

namespace vandril::app {

// The tray icon image, created once: the "MenuBarIcon" resource, else the
// theme's "scope"-like symbol, else an empty icon; always a template (mask)
// image so the tray can tint it for light and dark panels.
[[nodiscard]] QIcon menuBarIcon();
// The lookup itself, with the resource and theme names as parameters so a
// test can take the fallbacks.
[[nodiscard]] QIcon loadMenuBarIcon(const QString& resourcePath, const QStringList& themeNames);

} // namespace vandril::app
