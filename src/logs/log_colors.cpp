/*
 * Turns a semantic colour role into a concrete colour, reading the given palette afresh on every
 * call and keeping no state.
 */
#include "logs/log_colors.h"

namespace vandril::logs {

QColor resolveColor(LogColor role, const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a base of 127 counts as dark and one of 128 as light.
    const bool isDark = palette.color(QPalette::Active, QPalette::Base).lightness() < 128;
    switch (role) {
    case LogColor::label:
        return palette.color(QPalette::Active, QPalette::Text);
    case LogColor::secondaryLabel:
        return palette.color(QPalette::Active, QPalette::PlaceholderText);
    case LogColor::tertiaryLabel:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case LogColor::orange:
        return isDark ? QColor(255, 166, 64) : QColor(201, 110, 0);
    case LogColor::red:
        return isDark ? QColor(255, 105, 97) : QColor(200, 38, 30);
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

} // namespace vandril::logs
