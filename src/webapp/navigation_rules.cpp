#include "webapp/navigation_rules.h"

#include <QCoreApplication>

namespace vandril::webapp {
namespace {

bool isWebScheme(const QString& lowercaseScheme)
{
    return lowercaseScheme == QLatin1String("http") || lowercaseScheme == QLatin1String("https");
}

// The engine drops a port that is the scheme's default before it asks about
// a navigation, so "http://localhost:80" must be compared as "http://localhost"
// or not even the server's own first page would stay in the window.
int significantPort(const QUrl& url)
{
    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))
        return -1;
    return port;
}

bool sameHostAndPort(const QUrl& a, const QUrl& b)
{
    // QUrl keeps an absent host as an empty one; both absent is a match.
    return a.host() == b.host() && significantPort(a) == significantPort(b);
}

} // namespace

NavigationDecision decideNavigation(const QUrl& target, const QUrl& hostURL)
{
    if (target.isEmpty() || target.scheme().isEmpty())
        return NavigationDecision::Allow;
    const QString scheme = target.scheme().toLower();
    if (isWebScheme(scheme))
        return sameHostAndPort(target, hostURL) ? NavigationDecision::Allow : NavigationDecision::HandToSystem;
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return NavigationDecision::HandToSystem;
    return NavigationDecision::Allow;
}

bool isLoadableServerURL(const QUrl& url)
{
    return url.isValid() && isWebScheme(url.scheme().toLower()) && !url.host().isEmpty();
}

std::optional<OverlayContent> overlayFor(bool isRunning, bool unreachable, bool isWorking)
{
    if (isRunning && !unreachable)
        return std::nullopt;
    if (isRunning) {
        return OverlayContent{QStringLiteral("antenna.radiowaves.left.and.right.slash"),
                              QCoreApplication::translate("StatusOverlay", "Can't reach Vandril"),
                              QCoreApplication::translate("StatusOverlay", "Try Again"), false,
                              OverlayAction::TryAgain};
    }
    return OverlayContent{QStringLiteral("moon.zzz"),
                          isWorking ? QCoreApplication::translate("StatusOverlay", "Starting Vandril\u2026")
                                    : QCoreApplication::translate("StatusOverlay", "Vandril is stopped"),
                          QCoreApplication::translate("StatusOverlay", "Start Service"), isWorking,
                          OverlayAction::StartService};
}

} // namespace vandril::webapp
