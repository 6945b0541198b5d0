#include "shared/window_fit.h"

#include <algorithm>

namespace vandril::app {

QRect fitWindow(const WindowFit& fit)
{
    const QRect space = fit.available.marginsRemoved(fit.frame);
    const QSize size = fit.wanted.boundedTo(space.size()).expandedTo(QSize(1, 1));
    // The whole window, title bar and all, is what looks centred.
    QRect framed = QRect(QPoint(0, 0), size).marginsAdded(fit.frame);
    framed.moveCenter(fit.around.center());
    QRect content = framed.marginsRemoved(fit.frame);
    // Right and bottom first: on a screen too small for the frame, the title
    // bar is what stays in view.
    content.moveLeft(std::max(std::min(content.left(), space.right() - size.width() + 1), space.left()));
    content.moveTop(std::max(std::min(content.top(), space.bottom() - size.height() + 1), space.top()));
    return content;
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

} // namespace vandril::app
