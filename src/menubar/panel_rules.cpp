#include "menubar/panel_rules.h"

#include <QCoreApplication>

namespace vandril::menubar {

StatusLine statusLine(const service::ServiceState& state)
{
    if (!state.installed)
        return {state.working ? QStringLiteral("Installing\u2026") : QStringLiteral("Not installed"), StatusColour::Orange};
    if (state.working)
        return {QStringLiteral("Working..."), StatusColour::Orange};
    // Whether it runs is not known: neither word would be true.
    if (!state.managerAnswers)
        return {QCoreApplication::translate("vandril::menubar", "The service manager does not answer"),
                StatusColour::Orange};
    if (!state.running)
        return {QStringLiteral("Stopped"), StatusColour::Grey};
    const QString port = QString::number(state.port);
    if (!state.responding)
        return {QStringLiteral("Not responding on port ") + port, StatusColour::Orange};
    return {QStringLiteral("Running on port ") + port, StatusColour::Green};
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
