#include "logs/log_colors.h"

#include "shared/readable_colors.h"

namespace vandril::logs {

QColor resolveColor(LogColor role, const QPalette& palette)
{
    // Every role is measured against the text's own background: some themes
    // never set the placeholder or disabled text colours, and a fixed hue
    // picked for white fades on a dark base.
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const bool isDark = app::relativeLuminance(base) < app::relativeLuminance(text);
    switch (role) {
    case LogColor::label:
        return text;
    case LogColor::secondaryLabel:
        return app::dimmedText(text, base, 0.7);
    case LogColor::tertiaryLabel:
        return app::dimmedText(text, base, 0.55);
    case LogColor::orange:
        return app::readableOn(isDark ? QColor(255, 166, 64) : QColor(201, 110, 0), base);
    case LogColor::red:
        return app::readableOn(isDark ? QColor(255, 105, 97) : QColor(200, 38, 30), base);
    }
    return text;
}

} // namespace vandril::logs
