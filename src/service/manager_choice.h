#pragma once

#include <QString>

namespace vandril::service {

enum class ManagerKind { launchctl, systemd };

struct ManagerChoice {
    ManagerKind kind = ManagerKind::launchctl;
    // Why an override was set aside, for the log; empty when none was.
    QString note;
};

// Pure: which manager runs the server. `override` is VANDRIL_SERVICE_MANAGER
// ("systemd" or "launchctl", any case); otherwise systemd when the user's
// manager answers on the session bus, or runs while the bus does not answer
// (`systemdRuns`): a manager out of reach for a while is still the one that
// runs the server, and a second copy under our own supervisor would fight it
// for the port. Else our own supervisor.
[[nodiscard]] ManagerChoice chooseServiceManager(const QString& override, bool systemdAnswers, bool systemdRuns);

[[nodiscard]] QString managerKindName(ManagerKind kind);

} // namespace vandril::service
