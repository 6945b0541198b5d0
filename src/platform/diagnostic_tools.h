#pragma once

#include <QString>
#include <QStringList>

namespace vandril::platform {

// The system tools the diagnostics report asks, each an absolute path, or
// empty when the tool is not installed. A report leaves out what a missing
// tool would have said and says why instead.
struct DiagnosticTools {
    QString lsof;
    QString ss;
    QString ufw;
    QString nft;
    QString iptables;
    QString journalctl;

    // Looks in the standard system folders only, never in PATH: what the
    // report runs must not depend on the user's environment.
    [[nodiscard]] static DiagnosticTools find();
    [[nodiscard]] static DiagnosticTools findIn(const QStringList& folders);
};

} // namespace vandril::platform
