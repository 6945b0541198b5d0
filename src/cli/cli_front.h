#pragma once

#include "cli/cli_arguments.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

// The part of the command line that needs no service: help, version, usage
// errors and formatting a log file given by name. Kept apart so that the
// command executable links none of the service's libraries (the session bus,
// property lists) and does not load them for these.
namespace vandril::app {

// The service's commands, a module of the bundle, and its entry point:
// `int (const CommandLine*)`, the exit status.
inline constexpr char kServiceCommandsModule[] = "vandril-companion-commands.so";
inline constexpr char kServiceCommandsEntry[] = "vandril_run_service_command";

// Whether the command's messages stay in English: when the locale they
// follow (LC_ALL, else LC_MESSAGES, else LANG) is unset, C or POSIX, in any
// encoding, whatever LANGUAGE asks for. Scripts set LC_ALL=C to read the
// output they were written against; Qt alone would follow LANGUAGE.
[[nodiscard]] bool messagesStayEnglish(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang);

// Writes `text` in the locale's encoding and flushes.
void printTo(std::FILE* stream, const QString& text);

// The exit status of a command that runs without the service; nullopt for
// one that needs it.
[[nodiscard]] std::optional<int> runWithoutService(const CommandLine& command);

// The command executable's command line: what needs no service runs here,
// the rest in the service's commands, loaded from the bundle only then.
[[nodiscard]] int runCommandLineFront(int argc, char** argv);

} // namespace vandril::app
