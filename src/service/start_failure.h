#pragma once

#include "platform/port_owner.h"

#include <QString>

#include <optional>

namespace vandril::service {

// What is known after a start that did not leave the server running.
struct StartFailureFacts {
    qint64 port = 0;
    // Another program listening on the port.
    std::optional<platform::PortOwner> portOwner;
    // The last line the server wrote on standard error during this start.
    QString lastErrorLine;
    // The service manager's LastExitStatus: a raw wait status.
    std::optional<int> lastWaitStatus;
    // The process was up after the start, then went away.
    bool cameUpThenDied = false;
    QString standardErrorPath;
    // Why the service manager could not run the program at all.
    QString spawnError;
};

// Why the server is not running, in words for the panel; empty when the facts
// say nothing (the caller keeps what the service manager said).
[[nodiscard]] QString startFailureReason(const StartFailureFacts& facts);

// Whether the port's holder is our own server: the job's process, or a
// process of the server's program file (a restart the service manager has
// not reported yet).
[[nodiscard]] bool isOwnServer(const platform::PortOwner& owner, qint64 jobPid, const QString& programPath);

// After a stop, what to tell the user when `owner`, still on the server's
// port, is our own server: one a service manager this session does not see
// has started (under another runtime folder, say), so the stop did not reach
// it. Empty when the port is free or held by another program.
[[nodiscard]] QString serverLeftRunning(const std::optional<platform::PortOwner>& owner, const QString& programPath);
// The same, looking up who holds `port` now.
[[nodiscard]] QString serverLeftRunning(const platform::PortOwnerLookup& lookup, qint64 port, const QString& programPath);

} // namespace vandril::service
