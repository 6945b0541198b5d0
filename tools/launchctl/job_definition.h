#pragma once

#include "platform/result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

namespace vandril::launchctl {

// When a job's process is started again after it ended on its own.
struct KeepAlivePolicy {
    bool always = false;                // KeepAlive = true
    std::optional<bool> crashed;        // KeepAlive.Crashed
    std::optional<bool> successfulExit; // KeepAlive.SuccessfulExit

    [[nodiscard]] bool isOnDemand() const { return !always && !crashed && !successfulExit; }
    // `waitStatus` is the raw status from waitpid().
    [[nodiscard]] bool shouldRestart(int waitStatus) const;
    [[nodiscard]] QString describe() const;
};

// Signals that mean the program crashed rather than was asked to stop.
[[nodiscard]] bool isCrashSignal(int signal);

// The part of a job's property list this service manager acts on.
struct JobDefinition {
    QString label;
    QString plistPath;
    QString program;        // the executable: Program, else ProgramArguments[0]
    QStringList arguments;  // argv, argv[0] included
    QString workingDirectory;
    QMap<QString, QString> environment;
    QString standardOutPath;
    QString standardErrorPath;
    bool runAtLoad = false;
    KeepAlivePolicy keepAlive;
    bool abandonProcessGroup = false;
};

// Checks a parsed property list; the error names the offending key.
[[nodiscard]] Result<JobDefinition> parseJobDefinition(const QVariant& plist, const QString& plistPath);

// Why a job file could not be turned into a definition: unreadable files keep
// their errno so the caller can report it the way the system would.
struct LoadFailure {
    int code = 0; // errno for unreadable files, EINVAL for invalid contents
    QString message;
};

// Reads and checks the property list at `path` (XML or binary).
[[nodiscard]] std::variant<JobDefinition, LoadFailure> loadJobDefinition(const QString& path);

} // namespace vandril::launchctl
