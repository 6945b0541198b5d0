#include "shared/window_fit.h"

#include <QList>

#include <algorithm>

namespace vandril::app {

QRect freeAreaOf(const QRect& screen, const QRect& toolkitSays, const std::optional<QRect>& shellSays)
{
    // An answer about another screen, or a stale one from before the screen
    // changed, would put the window where it cannot be seen.
    if (!shellSays || shellSays->isEmpty() || !screen.contains(*shellSays))
        return toolkitSays;
    const QRect both = toolkitSays.intersected(*shellSays);
    return both.isEmpty() ? toolkitSays : both;
}

QRect fitWindow(const WindowFit& fit)
{
    const QRect space = fit.available.marginsRemoved(fit.frame);
    const QSize size = fit.wanted.boundedTo(space.size()).expandedTo(QSize(1, 1));
    // The whole window, title bar and all, is what looks centred.
    QRect framed = QRect(QPoint(0, 0), size).marginsAdded(fit.frame);
    framed.moveCenter(fit.around.center());
    QRect content = framed.marginsRemoved(fit.frame);
    // On a screen too small for the frame, the title bar is what stays in view.
    content.moveTopLeft(keptInside(content.topLeft(), size, space));
    return content;
}

QPoint keptInside(QPoint topLeft, QSize size, const QRect& area)
{
    // Right and bottom first, so that the top-left edges win.
    return {std::max(std::min(topLeft.x(), area.right() + 1 - size.width()), area.left()),
            std::max(std::min(topLeft.y(), area.bottom() + 1 - size.height()), area.top())};
}

QMargins frameAround(const QRect& frame, const QRect& content)
{
    if (frame == content || !frame.contains(content))
        return kAssumedFrame;
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

QSize requestedWindowSize(QSize requested, QSize fallback)
{
    if (requested.width() <= 0 || requested.height() <= 0)
        return fallback;
    return requested;
}

bool drawsOwnFrame(QStringView platformName, QStringView currentDesktop, bool titleBarsOff)
{
    if (!platformName.startsWith(u"wayland"))
        return false;
    if (titleBarsOff)
        return true;
    // The compositors known to leave title bars to their clients.
    for (const QStringView desktop : currentDesktop.split(u':')) {
        if (desktop.compare(u"GNOME", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace vandril::app
