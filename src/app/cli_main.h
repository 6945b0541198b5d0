#pragma once

namespace vandril::app {

// The command line of the same executable: status, start, stop, restart and
// logs, run headless without a tray. Never runs the launch reconciliation
// or the update loop. Returns the process's exit status.
[[nodiscard]] int runCommandLine(int argc, char** argv);

} // namespace vandril::app
