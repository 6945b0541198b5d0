#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vandril::launchctl {

// One argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, with '%' doubled for the field-code rule.
[[nodiscard]] QString quoteExecArgument(const QString& argument);
// A whole Exec value, also escaped as a desktop-entry string value (so a
// backslash inside quotes ends up as four).
[[nodiscard]] QString execValue(const QStringList& arguments);

// $XDG_CONFIG_HOME/autostart/vandril-launchd.desktop, ~/.config when unset.
[[nodiscard]] QString autostartEntryPath(const QString& home);
[[nodiscard]] QByteArray autostartEntry(const QString& launchctlPath);
// Writes the entry that loads the user's LaunchAgents at login, unless an
// identical one is already there.
[[nodiscard]] Result<void> ensureAutostartEntry(const QString& home, const QString& launchctlPath);

} // namespace vandril::launchctl
