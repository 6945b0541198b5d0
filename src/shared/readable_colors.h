#pragma once

#include <QColor>
#include <QPalette>

#include <functional>

class QWidget;

// Text colours that stay readable on whatever background the desktop's
// theme gives: measured by the WCAG contrast ratio instead of trusted to a
// palette role some themes never set.
namespace vandril::app {

// The ratio normal text must reach against its background; large text and
// symbols need kLargeTextContrast.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;

// WCAG 2 relative luminance of the colour, its alpha ignored: 0 (black) to 1.
[[nodiscard]] double relativeLuminance(const QColor& colour);
// WCAG 2 contrast ratio of two opaque colours: 1 to 21.
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);
// `foreground` drawn over the opaque `background` at its own alpha.
[[nodiscard]] QColor composited(const QColor& foreground, const QColor& background);

// Dimmed text: `weight` of the way from `background` to `text`, moved on
// towards `text` until it reaches `minimum` against `background`.
[[nodiscard]] QColor dimmedText(const QColor& text, const QColor& background, double weight,
                                double minimum = kTextContrast);
// `colour` (a red, an orange) darkened on a light background or lightened on
// a dark one until it reaches `minimum` against `background`.
[[nodiscard]] QColor readableOn(const QColor& colour, const QColor& background, double minimum = kTextContrast);

// Sets `role` of `widget` to `derive(the palette it would inherit)` now and
// again whenever that palette changes (a theme switched while running).
void deriveColour(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> derive);

// A field's placeholder in a readable grey, whatever the theme sets (some
// set none, and leave a default dark on dark).
void useReadablePlaceholder(QWidget* field);

} // namespace vandril::app
