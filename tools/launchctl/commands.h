#pragma once

#include <QStringList>

namespace vandril::launchctl {

// Runs one invocation (the arguments after the program name) and returns its
// exit status; output goes to stdout and stderr.
[[nodiscard]] int runCommand(const QStringList& arguments);

} // namespace vandril::launchctl
