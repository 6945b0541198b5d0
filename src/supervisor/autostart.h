#pragma once

#include "platform/folders.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vandril::launchctl {

// One argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, with '%' doubled for the field-code rule.
[[nodiscard]] QString quoteExecArgument(const QString& argument);
// A whole Exec value, also escaped as a desktop-entry string value (so a
// backslash inside quotes ends up as four).
[[nodiscard]] QString execValue(const QStringList& arguments);

// vandril-launchd.desktop in the user's autostart folder.
[[nodiscard]] QString autostartEntryPath(const platform::Folders& folders);
[[nodiscard]] QByteArray autostartEntry(const QString& launchctlPath);
// The same when the user's LaunchAgent for `label` runs at load; a job
// loaded on demand, or one without a LaunchAgent to load, needs none.
[[nodiscard]] Result<void> ensureAutostartEntryFor(const platform::Folders& folders, const QString& label, uid_t caller,
                                                   const QString& launchctlPath);
// Whether a file stands where the entry goes (a link or a folder does not).
[[nodiscard]] bool autostartEntryInPlace(const platform::Folders& folders);
// Writes the entry that loads the user's LaunchAgents at login, unless an
// identical one is already there.
[[nodiscard]] Result<void> ensureAutostartEntry(const platform::Folders& folders, const QString& launchctlPath);

} // namespace vandril::launchctl
