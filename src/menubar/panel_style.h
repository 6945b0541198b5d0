#pragma once

#include "menubar/panel_rules.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

class QLabel;
class QWidget;

// How the panel's semantic fonts, colours and symbols map onto this desktop.
namespace vandril::menubar::style {

enum class Font { Body, BodySemibold, Callout, Caption, Caption2, Tiny };
[[nodiscard]] QFont font(Font role, const QWidget* widget);

enum class Tone { Primary, Secondary, Tertiary, Accent, Red };
[[nodiscard]] QColor colour(Tone tone, const QWidget* widget);
[[nodiscard]] QColor colour(Tone tone, const QPalette& palette);
[[nodiscard]] QColor statusColour(StatusColour colour, const QWidget* widget);
[[nodiscard]] QColor separatorColour(const QWidget* widget);

// The icon for a symbol name of the panel ("play.circle", ...): the desktop
// theme's symbolic icon of the matching freedesktop name when it has one,
// else the application's own drawing.
[[nodiscard]] QIcon symbolIcon(const QString& symbol);
// The freedesktop icon name that stands in for a symbol name.
[[nodiscard]] QString themeIconName(const QString& symbol);
// `icon` drawn in one colour, as the panel tints every symbol.
[[nodiscard]] QPixmap tinted(const QIcon& icon, QSize size, qreal devicePixelRatio, const QColor& colour);
// A plain-text label in a panel font and tone.
[[nodiscard]] QLabel* label(const QString& text, Font font, Tone tone, QWidget* parent);
// The rounded highlight behind a hovered (or pressed) row, inset from the
// widget's left and right edges by the given amounts.
void paintHoverHighlight(QWidget* widget, bool pressed, qreal leftInset, qreal rightInset);
// The desktop style's focus indicator around `area`, while `widget` has the
// keyboard focus.
void paintFocusRing(QWidget* widget, const QRect& area);

} // namespace vandril::menubar::style
