#pragma once

#include "supervisor/job_definition.h"
#include "supervisor/state_store.h"
#include "supervisor/timing.h"
#include "supervisor/supervisor_clock.h"

#include <QtGlobal>

#include <sys/types.h>

namespace vandril::launchctl {

// What a supervisor tells the command that forked it, over the ready pipe:
// first who it is, then kSupervisorReady once it has started the job's
// process or decided not to.
struct IdentityMessage {
    pid_t pid;
    quint64 startTime;
};
inline constexpr char kSupervisorReady = 'R';

// Runs in the detached supervisor process: reports over `readyFd` (and
// closes it), then starts, watches and restarts the job's process until the
// job is unloaded, and exits. Its timers run on `clock`.
[[noreturn]] void superviseJob(JobDefinition job, StateStore store, Timing timing, SupervisorClock& clock, int readyFd);

} // namespace vandril::launchctl
