#pragma once

#include <QIcon>
#include <QImage>

namespace vandril::app {

// The tray icon image, created once: the "MenuBarIcon" resource, else the
// theme's "scope"-like symbol, else an empty icon; always a template (mask)
// image so the tray can tint it for light and dark panels.
[[nodiscard]] QIcon menuBarIcon();
// The application's own icon (the launcher's), drawn at `size` pixels, for
// where a picture must travel without the icon theme.
[[nodiscard]] QImage appIconImage(int size);
// The lookup itself, with the resource and theme names as parameters so a
// test can take the fallbacks.
[[nodiscard]] QIcon loadMenuBarIcon(const QString& resourcePath, const QStringList& themeNames);

} // namespace vandril::app
