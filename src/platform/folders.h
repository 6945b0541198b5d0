#pragma once

#include <QString>

class QProcessEnvironment;

namespace vandril::platform {

// The per-user folders the application's files live in, as the platform lays
// them out. Every member is an absolute path without a trailing slash; the
// names of the files inside belong to the callers.
struct Folders {
    QString home;
    // Service definitions the service manager loads when the user logs in.
    QString launchAgents;
    // The service's own output and the application's log files.
    QString logs;
    // The user's log folder, which holds the folder above.
    QString userLogs;
    // The server's data, unless its LaunchAgent names another folder.
    QString defaultData;
    // Entries that start programs at login; empty where the platform keeps
    // login items elsewhere.
    QString autostart;
    // The user's own systemd units; empty where the platform has no systemd.
    QString systemdUnits;
    QString temporary;
    // A server installed for every user of the machine.
    QString systemServer;

    // The running platform's layout for the current user.
    [[nodiscard]] static Folders current();
    // The same layout for another home folder, ignoring the environment: a
    // fresh home as a new user has it.
    [[nodiscard]] static Folders forHome(const QString& home);

    // Linux: the XDG base directories named in `environment`, each with its
    // standard fallback under $HOME when unset or not absolute.
    [[nodiscard]] static Folders xdg(const QProcessEnvironment& environment);
    // macOS: the ~/Library tree.
    [[nodiscard]] static Folders library(const QString& home);
};

} // namespace vandril::platform
