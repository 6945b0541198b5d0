#pragma once

class QPainter;
class QRect;
class QWidget;

namespace vandril::app {

// The desktop style's focus indicator around `area` of `widget`, drawn
// however the focus came (a keyboard user must see where it is) and only as
// a ring: a style that also tints the inside would take from the contrast
// of the text it surrounds.
void paintFocusRing(QWidget* widget, QPainter& painter, const QRect& area);

} // namespace vandril::app
