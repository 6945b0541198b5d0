#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Decisions of the web-app window that need no web engine: which pages stay
// in the window and which overlay hides the page.
namespace vandril::webapp {

enum class NavigationDecision { Allow, HandToSystem };

// The window shows only the server's own pages: same host and port as
// `hostURL` (the scheme is not compared); other web origins, mail and phone
// links go to the desktop; any other scheme stays.
[[nodiscard]] NavigationDecision decideNavigation(const QUrl& target, const QUrl& hostURL);

// Only http and https server addresses are ever loaded into the window; a
// setting such as javascript: or file: never is.
[[nodiscard]] bool isLoadableServerURL(const QUrl& url);

enum class OverlayAction { TryAgain, StartService };

struct OverlayContent {
    QString symbol;
    QString title;
    QString actionLabel;
    bool busy = false;
    OverlayAction action = OverlayAction::TryAgain;

    friend bool operator==(const OverlayContent&, const OverlayContent&) = default;
};

// Nothing while the service runs and the page can be reached.
[[nodiscard]] std::optional<OverlayContent> overlayFor(bool isRunning, bool unreachable, bool isWorking);

} // namespace vandril::webapp
