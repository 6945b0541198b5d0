#pragma once

#include "service/service_manager.h"

#include <QString>

// What the user is told of the job beyond running or not: a mask, a
// definition that is not ours alone, and the last error a look at the
// service can still vouch for.
namespace vandril::service {

// Whose words a note is in: the user's language where the user reads it,
// English in the diagnostics report, which support reads.
enum class Wording { shown, english };

// The job is masked in `managerName`: why it does not start, and how to undo it.
[[nodiscard]] QString maskedText(const QString& managerName, Wording wording = Wording::shown);
// The job runs under a definition changed by `overriddenBy` (drop-ins,
// another unit file).
[[nodiscard]] QString overriddenText(const QString& overriddenBy, Wording wording = Wording::shown);

struct StatusErrorFacts {
    // What an operation of this process left in the state.
    QString operationError;
    bool installed = false;
    JobState job;
    // The last line the server wrote on standard error, and whether it was
    // written in the last minutes.
    QString lastErrorLine;
    bool lastErrorLineFresh = false;
};

// Pure: the last error a look at the service shows, empty for none. A
// process that ended badly is named with how it ended, and with the last
// line it wrote; a clean stop has no error, however old lines read; a
// server the manager keeps restarting is not error-free while it runs.
[[nodiscard]] QString statusLastError(const StatusErrorFacts& facts);

} // namespace vandril::service
