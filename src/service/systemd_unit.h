#pragma once

#include "platform/result.h"
#include "service/service_manager.h"

#include <QLatin1StringView>
#include <QString>
#include <QVariantMap>

// The systemd user unit that runs the server, made from the LaunchAgent, so
// that the LaunchAgent stays the one description of the job whichever
// manager runs it.
namespace vandril::service {

inline constexpr QLatin1StringView kSystemdUnitName{"com.vandril.app.service"};

// Pure: the unit file's text for the LaunchAgent `agent`, with the server's
// output appended to `standardOutput` and `standardError` (the files the log
// window reads). Every value is quoted so that systemd reads back exactly
// what the LaunchAgent says: specifiers, variables, quotes and backslashes
// lose their meaning. Fails, naming the value, for what a unit file cannot
// carry: no program, a program that is not an absolute path, an environment
// that is not text or a name systemd refuses, control characters (a line
// feed would end the setting), a working folder that is not absolute.
[[nodiscard]] Result<QString> renderSystemdUnit(const QVariantMap& agent, const QString& standardOutput,
                                                const QString& standardError);

// One word of a command line, quoted for ExecStart=; `program` for the first
// word, which systemd takes literally, without variable substitution.
[[nodiscard]] QString quotedCommandWord(const QString& word, bool program = false);
// One NAME=value assignment quoted for Environment=, where `$` is literal.
[[nodiscard]] QString quotedEnvironmentAssignment(const QString& name, const QString& value);

// The unit's object path on the bus: every byte but letters and digits
// written as _xx.
[[nodiscard]] QString systemdUnitObjectPath(const QString& unitName);

// Pure: the job's state from the unit's properties (its Unit and Service
// interfaces, as GetAll returns them). Running while active; how the last
// process ended from ExecMainCode and ExecMainStatus as a wait status; the
// exit statuses systemd uses for a program it could not set up or run
// become the spawn error; when the last process started from
// ExecMainStartTimestamp. Masked, enabled at login (UnitFileState), failed
// (Result) and what overrides `ourUnitFile`, the file we write: drop-ins, or
// a unit file found first elsewhere (FragmentPath).
[[nodiscard]] JobState jobStateFromUnitProperties(const QVariantMap& unit, const QVariantMap& service,
                                                  const QString& ourUnitFile = {});

// Pure: the unit's properties as a few lines of text for the diagnostics
// report; empty when systemd has no unit file for it.
[[nodiscard]] QString describeUnitProperties(const QVariantMap& unit, const QVariantMap& service);

} // namespace vandril::service
