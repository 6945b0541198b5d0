#pragma once

#include "platform/result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

#include <sys/types.h>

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
    int code = 0; // errno for unreadable files, EINVAL for invalid contents, EPERM for distrusted ones
    QString message;
    bool distrusted = false; // refused for what the file is, whoever wrote it, not for what it says
};

// What the file system says about an opened job file.
struct JobFileFacts {
    bool isLink = false;
    bool isRegular = false;
    uid_t owner = 0;
    unsigned mode = 0; // permission bits
};

// Why `caller` must not run what the file says, or nullopt: a job runs as
// the caller, so only a regular file of the caller's own that nobody else can
// change is trusted (root's files count as another user's unless the caller
// is root).
[[nodiscard]] std::optional<QString> distrustOf(const JobFileFacts& facts, uid_t caller);

// Reads and checks the property list at `path` (XML or binary) for `caller`.
// The checks and the read go through one descriptor, so a file swapped in
// between cannot slip through.
[[nodiscard]] std::variant<JobDefinition, LoadFailure> loadJobDefinition(const QString& path, uid_t caller);

} // namespace vandril::launchctl
