#pragma once

#include "platform/result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What a job's property list means to a service manager, and the rules by
// which one is refused. The application and our service manager both judge a
// LaunchAgent here, so a file the manager would refuse is never taken for a
// working one.
namespace vandril::platform {

// When a job's process is started again after it ended on its own.
struct KeepAlivePolicy {
    bool always = false;                // KeepAlive = true
    std::optional<bool> crashed;        // KeepAlive.Crashed
    std::optional<bool> successfulExit; // KeepAlive.SuccessfulExit

    [[nodiscard]] bool isOnDemand() const { return !always && !crashed && !successfulExit; }
    // `waitStatus` is the raw status from waitpid().
    [[nodiscard]] bool shouldRestart(int waitStatus) const;
    [[nodiscard]] QString describe() const;
    friend bool operator==(const KeepAlivePolicy&, const KeepAlivePolicy&) = default;
};

// Signals that mean the program crashed rather than was asked to stop.
[[nodiscard]] bool isCrashSignal(int signal);

// The part of a job's property list a service manager acts on.
struct LaunchJob {
    QString label;
    QString program;       // the executable: Program, else ProgramArguments[0]
    QStringList arguments; // argv, argv[0] included
    QString workingDirectory;
    QMap<QString, QString> environment;
    QString standardOutPath;
    QString standardErrorPath;
    bool runAtLoad = false;
    KeepAlivePolicy keepAlive;
    bool abandonProcessGroup = false;
};

// Checks a parsed property list; the error names the offending key.
[[nodiscard]] Result<LaunchJob> parseLaunchJob(const QVariant& plist);

} // namespace vandril::platform
