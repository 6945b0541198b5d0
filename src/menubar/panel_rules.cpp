#include "menubar/panel_rules.h"

namespace vandril::menubar {

StatusLine statusLine(bool installed, bool working, bool running, qint64 port, bool responding)
{
    if (!installed)
        return {working ? QStringLiteral("Installing\u2026") : QStringLiteral("Not installed"), StatusColour::Orange};
    if (working)
        return {QStringLiteral("Working..."), StatusColour::Orange};
    if (!running)
        return {QStringLiteral("Stopped"), StatusColour::Grey};
    if (!responding)
        return {QStringLiteral("Not responding on port ") + QString::number(port), StatusColour::Orange};
    return {QStringLiteral("Running on port ") + QString::number(port), StatusColour::Green};
}

QString versionLine(const QString& shortVersion, const QString& build)
{
    const auto orUnknown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    return QLatin1Char('v') + orUnknown(shortVersion) + QLatin1String(" (") + orUnknown(build) + QLatin1Char(')');
}

bool isPortInRange(qint64 value)
{
    return value >= 1 && value <= 65535;
}

} // namespace vandril::menubar
