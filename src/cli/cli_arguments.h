#pragma once

#include "logs/log_level.h"
#include "logs/log_tailer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vandril::app {

// What one run of the command line was asked to do.
struct CommandLine {
    enum class Action { help, version, status, start, stop, restart, logs, invalid };
    Action action = Action::invalid;
    // start: install the built-in server first when no service is installed.
    bool install = false;
    // logs
    bool follow = false;
    logs::LogTailer::Source source = logs::LogTailer::Source::server;
    // --source given: no falling back to another source.
    bool sourceChosen = false;
    logs::LogLevel minimumLevel = logs::LogLevel::trace;
    QString grep;
    // A file to read instead of the service's log; "-" is standard input.
    std::optional<QString> file;
    // One line, without the program name, when `action` is invalid.
    QString error;
};

// Reads the arguments after the program name. Never exits and never prints:
// the caller decides what a help request or an error looks like.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

// The text of --help, ending in a line feed.
[[nodiscard]] QString commandLineHelp();
// The short usage printed after an argument error.
[[nodiscard]] QString commandLineUsage();
// "vandril-companion <version> (build <n>)".
[[nodiscard]] QString versionText();

} // namespace vandril::app
