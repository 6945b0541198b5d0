#pragma once

#include "platform/launch_job.h"
#include "platform/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

#include <sys/types.h>

namespace vandril::launchctl {

using platform::isCrashSignal;
using platform::KeepAlivePolicy;

// A job as this service manager keeps it: what the file says, and where it is.
struct JobDefinition : platform::LaunchJob {
    QString plistPath;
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

// Reads and checks the bytes of the job file at `plistPath` (XML or binary).
[[nodiscard]] std::variant<JobDefinition, LoadFailure> readJobDefinition(const QByteArray& bytes,
                                                                         const QString& plistPath);

// Reads and checks the property list at `path` (XML or binary) for `caller`.
// The checks and the read go through one descriptor, so a file swapped in
// between cannot slip through.
[[nodiscard]] std::variant<JobDefinition, LoadFailure> loadJobDefinition(const QString& path, uid_t caller);

} // namespace vandril::launchctl
