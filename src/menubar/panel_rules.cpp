/*
 * Turns a ServiceState into the words and colour of the status line and into the definition note,
 * and also formats the version and checks a port number. The functions keep no state; being free
 * functions they have no tr(), so they look up their texts under the "PanelRules" context.
 */
#include "menubar/panel_rules.h"

#include <QCoreApplication>

namespace vandril::menubar {

StatusLine statusLine(const service::ServiceState& state)
{
    // Tested first, so that `working` without an installed service reads as installing, not as
    // general work.
    if (!state.installed)
        return {state.working ? QCoreApplication::translate("PanelRules", "Installing\u2026")
                              : QCoreApplication::translate("PanelRules", "Not installed"),
                StatusColour::Orange};
    if (state.working)
        return {QCoreApplication::translate("PanelRules", "Working..."), StatusColour::Orange};
    // Whether it runs is not known: neither word would be true.
    if (!state.managerAnswers)
        return {QCoreApplication::translate("PanelRules", "The service manager does not answer"), StatusColour::Orange};
    if (!state.running && state.masked)
        return {QCoreApplication::translate("PanelRules", "Stopped (masked)"), StatusColour::Grey};
    if (!state.running)
        return {QCoreApplication::translate("PanelRules", "Stopped"), StatusColour::Grey};
    const QString port = QString::number(state.port);
    if (!state.responding)
        return {QCoreApplication::translate("PanelRules", "Not responding on port %1").arg(port), StatusColour::Orange};
    return {QCoreApplication::translate("PanelRules", "Running on port %1").arg(port), StatusColour::Green};
}

QString definitionNote(const service::ServiceState& state)
{
    // A start refused for the mask already says so as its error.
    if (state.masked && state.lastError.isEmpty()) {
        return QCoreApplication::translate(
            "PanelRules", "The service is masked in the service manager: it does not start until it is unmasked.");
    }
    // A mask hides the override even when the first branch was skipped for an error: masked with
    // lastError set gives an empty note.
    if (!state.masked && !state.overriddenBy.isEmpty()) {
        return QCoreApplication::translate("PanelRules", "The service's definition is overridden by %1.")
            .arg(state.overriddenBy);
    }
    return {};
}

QString versionLine(const QString& shortVersion, const QString& build)
{
    const auto orUnknown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    // "1.2" with an empty build gives "v1.2 (?)".
    return QCoreApplication::translate("PanelRules", "v%1 (%2)").arg(orUnknown(shortVersion), orUnknown(build));
}

// Takes 64 bits so that a large number is refused rather than wrapped: 65537 cut to 16 bits would
// pass as 1.
bool isPortInRange(qint64 value)
{
    return value >= 1 && value <= 65535;
}

} // namespace vandril::menubar
