#pragma once

#include "app/cli_arguments.h"

namespace vandril::app {

// The command line of the same executable: status, start, stop, restart and
// logs, run headless without a tray. Never runs the launch reconciliation
// or the update loop. Returns the process's exit status.
[[nodiscard]] int runCommandLine(int argc, char** argv);

// One parsed command, in a running QCoreApplication.
[[nodiscard]] int runCommand(const CommandLine& command);

} // namespace vandril::app
