#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QString>

#include <vector>

class QWidget;

namespace vandril::test {

// The colours three desktops hand a Qt application: the light Fusion
// defaults, GNOME's dark Adwaita, and KDE's Breeze Dark as Qt 6.4's KDE
// theme sets it (which leaves the placeholder and the disabled text colours
// at the light defaults).
struct DesktopPalette {
    const char* name;
    QPalette palette;
};
[[nodiscard]] std::vector<DesktopPalette> desktopPalettes();

// WCAG 2 contrast of two opaque colours, computed here rather than by the
// code under test.
[[nodiscard]] double measuredContrast(const QColor& a, const QColor& b);

// One text as drawn: its colour (composited over the background when it has
// alpha) against the background pixel under it.
struct TextSample {
    QString name;
    QColor text;
    QColor background;
    double minimum = 4.5;
    [[nodiscard]] double ratio() const;
};

// The pixel of `rendered` (a grab of `root`) at `widget`'s point `at`.
[[nodiscard]] QColor pixelUnder(const QImage& rendered, const QWidget* root, const QWidget* widget,
                                QPoint at = QPoint(1, 1));

// The most common pixel of `rendered` (a grab of `root`) inside `widget`:
// the background its text is drawn on.
[[nodiscard]] QColor backgroundOf(const QImage& rendered, const QWidget* root, const QWidget* widget);

// Checks every sample against its minimum, naming the palette and the text;
// returns the table as text for the log.
QString expectReadable(const char* palette, const QList<TextSample>& samples);

} // namespace vandril::test
