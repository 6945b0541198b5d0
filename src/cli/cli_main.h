#pragma once

#include "cli/cli_arguments.h"

namespace vandril::app {

// One parsed command (status, start, stop, restart or logs), in a running
// QCoreApplication, headless: never the launch reconciliation or the update
// loop. Returns the process's exit status.
[[nodiscard]] int runCommand(const CommandLine& command);

} // namespace vandril::app
