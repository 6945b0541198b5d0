#pragma once

#include "supervisor/job_definition.h"
#include "supervisor/process_identity.h"

#include <QByteArray>

#include <optional>

namespace vandril::launchctl {

// What the state folder knows about one loaded job. The supervisor owns the
// process fields; commands only add requests and the unloading mark.
struct JobRecord {
    JobDefinition definition;
    ProcessIdentity supervisor;
    ProcessIdentity process; // unset while the job has no process
    int runs = 0;
    // When the last process started, in milliseconds since the epoch: what
    // its output files held before then was written by an earlier run.
    std::optional<qint64> lastStartMs;
    std::optional<int> lastWaitStatus; // raw waitpid() status of the last process
    QString lastSpawnError;            // why the last start failed, empty after a good one
    int lastSpawnErrno = 0;
    quint64 requestSeq = 0; // kickstart requests issued
    quint64 handledSeq = 0; // ... and answered by the supervisor
    bool requestKill = false;
    bool unloading = false;
};

[[nodiscard]] QByteArray serializeRecord(const JobRecord& record);
[[nodiscard]] std::optional<JobRecord> deserializeRecord(const QByteArray& bytes);

// The record with the job's running process filled in from the supervisor's
// only child when the record has none: the supervisor may not have been able
// to write it (a full state folder on a small /run/user tmpfs), and a running
// job must not read as stopped then, or the app reports a server that answers
// as not running and starts a second one.
[[nodiscard]] JobRecord withRunningChild(JobRecord record);

} // namespace vandril::launchctl
