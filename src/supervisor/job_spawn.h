#pragma once

#include "supervisor/job_definition.h"

#include <QString>

#include <sys/types.h>

namespace vandril::launchctl {

// What came of one attempt to start a job's process.
struct SpawnOutcome {
    pid_t pid = -1; // set once forked, even when the program then failed to start
    bool failed = false;
    // For a failed start: the reaped child's wait status (when there was a
    // child), the errno of the step that failed and a readable account of it.
    int waitStatus = 0;
    int error = 0;
    QString message;
};

// Forks and execs the job's process as a child of `supervisor` (the calling
// process), in its own session, with the job's environment, standard
// streams and working folder. Returns once the child runs the job's program
// or has failed to; a child that failed is already reaped.
[[nodiscard]] SpawnOutcome spawnJobProcess(const JobDefinition& job, pid_t supervisor);

} // namespace vandril::launchctl
