#pragma once

#include <QString>

#include <optional>

// What to do with the installed service when the application starts: a pure
// decision over facts gathered by the service controller.
namespace vandril::service::ServicePolicy {

struct LaunchState {
    bool plistInstalled = false;
    bool removedByUser = false;
    std::optional<QString> bundledBinary;
    // The server installed for every user, which a newer built-in one replaces.
    QString systemWideServer;
    std::optional<QString> programPath;
    bool programExists = true;
    std::optional<qint64> programBuild;
    std::optional<qint64> bundledBuild;
    bool restartMarker = false;
    std::optional<QString> lastServiceBuild;
    QString appBuild;
    // False when the settings file cannot be written: serviceBuild and
    // serviceRemovedByUser then never change, so acting on them would repeat
    // at every launch.
    bool preferencesSaved = true;
    // Whether the service manager has the job loaded; asked only while no
    // launch has been recorded (lastServiceBuild none).
    bool jobLoaded = true;
};

enum class LaunchAction {
    install,
    moveToBuiltInServer,
    restartAfterUpdate,
    // An install cut short before its first start (the app killed, say):
    // the LaunchAgent is there but no launch was ever recorded and the
    // service manager never loaded the job.
    finishInstall,
    refreshOnly,
};

[[nodiscard]] LaunchAction decideLaunchAction(const LaunchState& state);

// What launch knows of start at login once its action has run.
struct LoginState {
    bool plistInstalled = false;
    // RunAtLoad of the LaunchAgent: what the user chose.
    bool agentRunsAtLoad = true;
    // The service manager's own record, where it keeps one.
    std::optional<bool> managerStartsAtLogin;
    bool masked = false;
};

// Whether launch turns start at login on again in the service manager: the
// user wants it, and the manager's record says off (an install cut short, a
// change behind the application's back), as a broken LaunchAgent is
// repaired. A masked job is left as the user masked it.
[[nodiscard]] bool repairsStartAtLogin(const LoginState& state);
[[nodiscard]] const char* toString(LaunchAction action);

} // namespace vandril::service::ServicePolicy
