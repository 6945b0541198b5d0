#pragma once

#include <QUrl>

#include <functional>

namespace vandril::platform {

// Hands a URL to the desktop: the user's default browser for web pages, the
// registered application for other schemes. Injected wherever the logic
// opens something outside, so tests record it instead.
using OpenURL = std::function<void(const QUrl&)>;

void openURLWithSystem(const QUrl& url);

} // namespace vandril::platform
