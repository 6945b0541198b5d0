#pragma once

#include "supervisor/job_definition.h"
#include "supervisor/process_identity.h"
#include "platform/result.h"
#include "supervisor/state_store.h"
#include "supervisor/timing.h"
#include "supervisor/supervisor_clock.h"

#include <chrono>

namespace vandril::launchctl {

// A freshly forked supervisor, before it has made its first start.
struct LaunchedSupervisor {
    ProcessIdentity identity;
    int readyFd = -1;
};

// Forks the detached process that keeps `job` loaded: it outlives this
// command, starts and restarts the job's process and unloads it on SIGTERM.
// The caller holds the state lock and must record the returned identity as
// the job's supervisor before releasing it; the supervisor waits for that
// record and gives up without it. The supervisor keeps time on `clock`.
[[nodiscard]] Result<LaunchedSupervisor> launchSupervisor(const JobDefinition& job, const StateStore& store,
                                                          const Timing& timing, SupervisorClock& clock);

// Waits (without the lock) until the supervisor has started the job's
// process, or decided not to. False when the supervisor died first or took
// longer than `timeout`. Closes the descriptor either way.
[[nodiscard]] bool waitUntilReady(LaunchedSupervisor& launched, std::chrono::milliseconds timeout,
                                  SupervisorClock& clock);

} // namespace vandril::launchctl
