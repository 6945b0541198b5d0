#include "menubar/panel_rules.h"

#include <limits>

namespace vandril::menubar {

StatusLine statusLine(bool installed, bool working, bool running, qint64 port)
{
    if (!installed)
        return {working ? QStringLiteral("Installing\u2026") : QStringLiteral("Not installed"), StatusColour::Orange};
    if (working)
        return {QStringLiteral("Working..."), StatusColour::Orange};
    if (!running)
        return {QStringLiteral("Stopped"), StatusColour::Grey};
    return {QStringLiteral("Running on port ") + QString::number(port), StatusColour::Green};
}

QString versionLine(const QString& shortVersion, const QString& build)
{
    const auto orUnknown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    return QLatin1Char('v') + orUnknown(shortVersion) + QLatin1String(" (") + orUnknown(build) + QLatin1Char(')');
}

std::optional<qint64> parsePortText(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range includes the minimum.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

bool isPortInRange(qint64 value)
{
    return value >= 1 && value <= 65535;
}

} // namespace vandril::menubar
