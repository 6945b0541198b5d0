#include "desktop_palettes.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>
#include <memory>

namespace vandril::test {

namespace {

QPalette fusionLight()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

void setActive(QPalette& palette, QPalette::ColorRole role, const QColor& colour)
{
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
}

QPalette adwaitaDark()
{
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    const QColor fg(0xee, 0xee, 0xec);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, fg);
    palette.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x90));
    return palette;
}

QPalette breezeDark()
{
    // The light defaults underneath: what the theme does not set stays.
    QPalette palette = fusionLight();
    const QColor window(0x31, 0x36, 0x3b);
    const QColor view(0x23, 0x26, 0x29);
    const QColor fg(0xef, 0xf0, 0xf1);
    setActive(palette, QPalette::Window, window);
    setActive(palette, QPalette::Button, window);
    setActive(palette, QPalette::Base, view);
    setActive(palette, QPalette::AlternateBase, window);
    setActive(palette, QPalette::ToolTipBase, window);
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText, QPalette::HighlightedText})
        setActive(palette, role, fg);
    setActive(palette, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    setActive(palette, QPalette::Link, QColor(0x29, 0x80, 0xb9));
    setActive(palette, QPalette::Light, QColor(0x40, 0x46, 0x4c));
    setActive(palette, QPalette::Mid, QColor(0x25, 0x29, 0x2c));
    setActive(palette, QPalette::Dark, QColor(0x1c, 0x1f, 0x22));
    setActive(palette, QPalette::Shadow, QColor(0x14, 0x16, 0x18));
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, view);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6e, 0x71, 0x75));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6e, 0x71, 0x75));
    return palette;
}

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

std::vector<DesktopPalette> desktopPalettes()
{
    return {{"light (Fusion)", fusionLight()}, {"GNOME dark", adwaitaDark()}, {"KDE Breeze Dark", breezeDark()}};
}

double measuredContrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

double TextSample::ratio() const
{
    const double alpha = text.alphaF();
    const QColor over = QColor::fromRgbF(float(background.redF() + (text.redF() - background.redF()) * alpha),
                                         float(background.greenF() + (text.greenF() - background.greenF()) * alpha),
                                         float(background.blueF() + (text.blueF() - background.blueF()) * alpha));
    return measuredContrast(over, background);
}

QColor pixelUnder(const QImage& rendered, const QWidget* root, const QWidget* widget, QPoint at)
{
    const QPoint point = (widget->mapTo(root, at) * rendered.devicePixelRatio());
    return rendered.pixelColor(point);
}

QColor backgroundOf(const QImage& rendered, const QWidget* root, const QWidget* widget)
{
    const qreal ratio = rendered.devicePixelRatio();
    const QRect area(widget->mapTo(root, QPoint(0, 0)) * ratio, widget->size() * ratio);
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (rendered.valid(x, y))
                ++counts[rendered.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return QColor::fromRgb(most);
}

QString expectReadable(const char* palette, const QList<TextSample>& samples)
{
    QString table;
    for (const TextSample& sample : samples) {
        const double ratio = sample.ratio();
        table += QStringLiteral("%1 | %2 | %3\n").arg(QLatin1String(palette), sample.name).arg(ratio, 0, 'f', 2);
        EXPECT_GE(ratio, sample.minimum) << palette << ": " << qPrintable(sample.name) << " "
                                         << qPrintable(sample.text.name(QColor::HexArgb)) << " on "
                                         << qPrintable(sample.background.name());
    }
    return table;
}

} // namespace vandril::test
