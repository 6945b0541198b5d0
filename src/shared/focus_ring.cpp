/*
 * Draws the style's focus rectangle through a clip that keeps only the border of the given area.
 */
#include "shared/focus_ring.h"

#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace vandril::app {

void paintFocusRing(QWidget* widget, QPainter& painter, const QRect& area)
{
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = area;
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.backgroundColor = widget->palette().color(QPalette::Window);
    painter.save();
    // A 100 by 20 area loses its inner 96 by 16, which leaves a band two pixels wide.
    painter.setClipRegion(QRegion(area).subtracted(QRegion(area.adjusted(2, 2, -2, -2))));
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
    painter.restore();
}

} // namespace vandril::app
