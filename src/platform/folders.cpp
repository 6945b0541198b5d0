/*
 * Fills a Folders value by joining fixed suffixes to a few base folders. The XDG form takes its
 * bases from the environment it is handed, the macOS form from a single home path; neither creates
 * a folder or checks that one exists.
 */
#include "platform/folders.h"

#include <QDir>
#include <QProcessEnvironment>

namespace vandril::platform {

namespace {

// Relative values are invalid by the base-directory rules and ignored.
QString absoluteOr(const QProcessEnvironment& environment, const QString& name, const QString& fallback)
{
    // An unset variable reads as an empty string, which is not absolute, so it takes the fallback
    // just as a relative value does. Cleaning turns "/srv/data/" into "/srv/data", so the suffixes
    // join with one slash.
    const QString value = environment.value(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

} // namespace

Folders Folders::xdg(const QProcessEnvironment& environment)
{
    // Resolved first because the three fallbacks below build on it: with HOME=/home/a and no
    // XDG_DATA_HOME, defaultData becomes /home/a/.local/share/Vandril.
    const QString home = absoluteOr(environment, QStringLiteral("HOME"), QDir::homePath());
    const QString config = absoluteOr(environment, QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    const QString data = absoluteOr(environment, QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    const QString state = absoluteOr(environment, QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    Folders folders;
    folders.home = home;
    folders.launchAgents = data + QStringLiteral("/LaunchAgents");
    folders.logs = state + QStringLiteral("/Vandril");
    folders.userLogs = state;
    folders.defaultData = data + QStringLiteral("/Vandril");
    folders.autostart = config + QStringLiteral("/autostart");
    folders.systemdUnits = config + QStringLiteral("/systemd/user");
    folders.temporary = absoluteOr(environment, QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    folders.systemServer = QStringLiteral("/usr/local/lib/vandril");
    return folders;
}

Folders Folders::library(const QString& home)
{
    // autostart and systemdUnits stay empty here.
    Folders folders;
    folders.home = home;
    folders.launchAgents = home + QStringLiteral("/Library/LaunchAgents");
    folders.logs = home + QStringLiteral("/Library/Logs/Vandril");
    folders.userLogs = home + QStringLiteral("/Library/Logs");
    folders.defaultData = home + QStringLiteral("/Library/Application Support/Vandril");
    folders.temporary = QStringLiteral("/tmp");
    folders.systemServer = QStringLiteral("/Library/Vandril");
    return folders;
}

} // namespace vandril::platform
