/*
 * Settles on one manager from the override and two observations about systemd, without asking the
 * system itself.
 */
#include "service/manager_choice.h"

namespace vandril::service {

using namespace Qt::StringLiterals;

QString managerKindName(ManagerKind kind)
{
    return kind == ManagerKind::systemd ? u"systemd"_s : u"launchctl"_s;
}

ManagerChoice chooseServiceManager(const QString& override, bool systemdAnswers, bool systemdRuns)
{
    const QString wanted = override.trimmed().toLower();
    // A recognised override wins even when systemd neither answers nor runs; case and surrounding
    // spaces do not matter.
    if (wanted == managerKindName(ManagerKind::systemd))
        return {ManagerKind::systemd, {}};
    if (wanted == managerKindName(ManagerKind::launchctl))
        return {ManagerKind::launchctl, {}};
    ManagerChoice choice{systemdAnswers || systemdRuns ? ManagerKind::systemd : ManagerKind::launchctl, {}};
    // An unknown name does not stop the choice; it is only reported in the note.
    if (!wanted.isEmpty()) {
        choice.note = u"VANDRIL_SERVICE_MANAGER=%1 is neither systemd nor launchctl; using %2"_s.arg(
            override, managerKindName(choice.kind));
    }
    return choice;
}

} // namespace vandril::service
