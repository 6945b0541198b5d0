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
    if (!state.running && state.masked)
        return {QCoreApplication::translate("PanelRules", "Stopped (masked)"), StatusColour::Grey};
    if (!state.running)
        return {QStringLiteral("Stopped"), StatusColour::Grey};
    const QString port = QString::number(state.port);
    if (!state.responding)
        return {QStringLiteral("Not responding on port ") + port, StatusColour::Orange};
    return {QStringLiteral("Running on port ") + port, StatusColour::Green};
}

QString definitionNote(const service::ServiceState& state)
{
    // A start refused for the mask already says so as its error.
    if (state.masked && state.lastError.isEmpty()) {
        return QCoreApplication::translate("PanelRules",
                                           "The service is masked in the service manager: it does not start until "
                                           "it is unmasked.");
    }
    if (!state.masked && !state.overriddenBy.isEmpty()) {
        return QCoreApplication::translate("PanelRules", "The service's definition is overridden by %1.")
            .arg(state.overriddenBy);
    }
    return {};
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
