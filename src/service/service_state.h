#pragma once

#include <QString>
#include <QtGlobal>

namespace vandril::service {

// What the controller knows of the supervised server, published as one value:
// the panel, the tray and the windows redraw from it alone.
struct ServiceState {
    bool installed = false;
    bool running = false;
    // False once a running server has missed its health check several polls
    // in a row (stopped with SIGSTOP, say); true whenever it is not running.
    bool responding = true;
    // False while the service manager does not answer (its bus is frozen or
    // gone): `running` is then what it said last, not what is.
    bool managerAnswers = true;
    bool startAtLogin = true;
    // An operation of the app (install, start, stop, uninstall, port change,
    // restart) is in progress.
    bool working = false;
    QString lastError;
    // The user masked the job in the service manager: it is not started.
    bool masked = false;
    // What the manager runs instead of, or beside, our definition of the job,
    // in words; empty when only ours counts.
    QString overriddenBy = {};
    // "Settings cannot be saved: FILE" while changes to the settings are lost.
    QString settingsError;
    // The LaunchAgent's port and the server's data folder, or the defaults
    // without a LaunchAgent.
    qint64 port = 0;
    QString dataDirectory;

    friend bool operator==(const ServiceState&, const ServiceState&) = default;
};

} // namespace vandril::service
