/*
 * Measures the contrast between colours and searches for a text colour that reaches a wanted
 * ratio. dimmedText and readableOn each walk up to 41 blends made by mix and return the first that
 * contrastRatio accepts. deriveColour ties such a calculation to a widget through an event filter,
 * which runs it at once and again when the widget's palette or parent changes.
 */
#include "shared/readable_colors.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vandril::app {

namespace {

double linear(double channel)
{
    // Turns an sRGB channel from 0 to 1 into linear light, since luminance is a sum of light and
    // not of encoded values: 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double weight)
{
    const auto channel = [weight](double a, double b) { return a + (b - a) * weight; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())));
}

constexpr int kSteps = 40;

// Keeps one role of a widget derived from the palette it inherits. Setting
// the role sends the widget a palette change of its own, which is ignored.
class DerivedColour final : public QObject {
public:
    DerivedColour(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> derive)
        : QObject(widget)
        , m_widget(widget)
        , m_role(role)
        , m_derive(std::move(derive))
    {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new parent can bring another palette, so a change of parent counts too.
        if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        if (m_applying)
            return;
        const QWidget* parent = m_widget->isWindow() ? nullptr : m_widget->parentWidget();
        // Derived from the parent's palette because the widget's own already holds the last
        // result, which would be fed back in. A window starts from the application's palette
        // instead.
        const QPalette inherited = parent ? parent->palette() : QApplication::palette(m_widget);
        const QColor wanted = m_derive(inherited);
        QPalette palette = m_widget->palette();
        if (palette.color(QPalette::Active, m_role) == wanted && palette.color(QPalette::Inactive, m_role) == wanted)
            return;
        palette.setColor(m_role, wanted);
        // Set before setPalette, which delivers the palette change to eventFilter before it
        // returns.
        m_applying = true;
        m_widget->setPalette(palette);
        m_applying = false;
    }

    QWidget* m_widget;
    QPalette::ColorRole m_role;
    std::function<QColor(const QPalette&)> m_derive;
    bool m_applying = false;
};

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, in either
    // argument order.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor composited(const QColor& foreground, const QColor& background)
{
    QColor opaque = foreground.toRgb();
    opaque.setAlphaF(1.0);
    return mix(background.toRgb(), opaque, foreground.alphaF());
}

QColor dimmedText(const QColor& text, const QColor& background, double weight, double minimum)
{
    const QColor opaqueText = composited(text, background);
    for (int step = 0; step <= kSteps; ++step) {
        // From a weight of 0.6, step 10 gives 0.6 + 0.4 * 10 / 40 = 0.7, and step 40 gives the
        // full text colour.
        const double w = std::min(1.0, weight + (1.0 - weight) * step / kSteps);
        const QColor candidate = mix(background, opaqueText, w);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    // Even the full text colour fell short, so the result can be below `minimum`.
    return opaqueText;
}

QColor readableOn(const QColor& colour, const QColor& background, double minimum)
{
    const QColor opaque = composited(colour, background);
    // Away from the background's own lightness: darker on light, lighter on dark.
    const QColor end = relativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // With the default minimum the walk succeeds at the latest at `end`: for a background
    // luminance of 0.18, black reaches 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57. A higher
    // minimum may be out of reach, and then `end` is returned as it is.
    for (int step = 0; step <= kSteps; ++step) {
        const QColor candidate = mix(opaque, end, double(step) / kSteps);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    return end;
}

void deriveColour(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const QPalette&)> derive)
{
    // The widget is the object's parent and deletes it; until then the filter stays, and another
    // call adds a second one.
    new DerivedColour(widget, role, std::move(derive));
}

void useReadablePlaceholder(QWidget* field)
{
    deriveColour(field, QPalette::PlaceholderText, [](const QPalette& palette) {
        return dimmedText(palette.color(QPalette::Active, QPalette::Text),
                          palette.color(QPalette::Active, QPalette::Base), 0.6);
    });
}

} // namespace vandril::app
