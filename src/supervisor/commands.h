#pragma once

#include "supervisor/supervisor_clock.h"
#include "supervisor/timing.h"

#include <QString>
#include <QStringList>

namespace vandril::launchctl {

// Runs one invocation (the arguments after the program name) and returns its
// exit status; output goes to stdout and stderr. Every wait, the command's
// and that of a supervisor it starts, is on `clock`.
[[nodiscard]] int runCommand(const QStringList& arguments, const Timing& timing, SupervisorClock& clock);

struct CapturedRun {
    int status = 0;
    QString standardOutput;
    QString standardError;
};

// `launchctl list <label>` in the caller's process, for a caller whose whole
// work is one look at the job: the same code, the same answer, without the
// cost of starting a process.
[[nodiscard]] CapturedRun listInProcess(const QString& label);

} // namespace vandril::launchctl
