#include "tray/panel_placement.h"

#include "shared/window_fit.h"

#include <algorithm>

namespace vandril::app {

namespace {

// Between the panel and the icon or the screen's edge.
constexpr int kGap = 4;

// The icon's place, from the best the tray said.
std::optional<QRect> anchorArea(const PanelAnchor& anchor)
{
    if (anchor.requested && !anchor.requested->isNull())
        return QRect(*anchor.requested, QSize(1, 1));
    if (anchor.icon && anchor.icon->isValid() && !anchor.icon->isEmpty())
        return anchor.icon;
    return std::nullopt;
}

const ScreenArea* screenAt(QPoint point, const QList<ScreenArea>& screens)
{
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [point](const ScreenArea& screen) { return screen.geometry.contains(point); });
    return found == screens.end() ? nullptr : &*found;
}

QRect freeArea(const ScreenArea& screen)
{
    return screen.available.isValid() && !screen.available.isEmpty() ? screen.available : screen.geometry;
}

QPoint nextTo(QRect icon, QSize panel, const ScreenArea& screen)
{
    const QPoint centre = icon.center();
    // The bar the icon sits in lies along the screen edge nearest to it;
    // the bar itself is outside the available area.
    const QRect whole = screen.geometry;
    const int top = centre.y() - whole.top();
    const int bottom = whole.bottom() - centre.y();
    const int left = centre.x() - whole.left();
    const int right = whole.right() - centre.x();
    const int nearest = std::min({top, bottom, left, right});
    QPoint position;
    if (nearest == top)
        position = {centre.x() - panel.width() / 2, icon.bottom() + 1 + kGap};
    else if (nearest == bottom)
        position = {centre.x() - panel.width() / 2, icon.top() - kGap - panel.height()};
    else if (nearest == left)
        position = {icon.right() + 1 + kGap, centre.y() - panel.height() / 2};
    else
        position = {icon.left() - kGap - panel.width(), centre.y() - panel.height() / 2};
    return keptInside(position, panel, freeArea(screen));
}

QPoint atCorner(QPoint pointer, QSize panel, const ScreenArea& screen)
{
    const QRect area = freeArea(screen);
    const QPoint centre = area.center();
    const int x = pointer.x() <= centre.x() ? area.left() + kGap : area.right() + 1 - kGap - panel.width();
    const int y = pointer.y() <= centre.y() ? area.top() + kGap : area.bottom() + 1 - kGap - panel.height();
    return keptInside({x, y}, panel, area);
}

} // namespace

QPoint panelOrigin(const PanelAnchor& anchor, QSize panel, const QList<ScreenArea>& screens)
{
    if (screens.isEmpty())
        return anchor.pointer;
    const std::optional<QRect> icon = anchorArea(anchor);
    if (icon) {
        // An icon on no screen (a stale or made-up position) says nothing.
        if (const ScreenArea* screen = screenAt(icon->center(), screens))
            return nextTo(*icon, panel, *screen);
    }
    const ScreenArea* screen = screenAt(anchor.pointer, screens);
    return atCorner(anchor.pointer, panel, screen ? *screen : screens.constFirst());
}

} // namespace vandril::app
