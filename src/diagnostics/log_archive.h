#pragma once

#include "service/service_paths.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vandril::platform {
class Logger;
}

namespace vandril::diagnostics {

// Why an archive was not written.
struct LogArchiveError {
    enum class Kind { nothingToArchive, fileSystem };
    Kind kind = Kind::fileSystem;
    // What an alert shows.
    QString message;

    [[nodiscard]] static LogArchiveError nothingToArchive();
    friend bool operator==(const LogArchiveError&, const LogArchiveError&) = default;
};

// "yyyy-MM-dd-HHmmss" in local time, e.g. 2025-02-01-090503; `now` is the
// wall time of the caller's clock.
[[nodiscard]] QString archiveTimestamp(const QDateTime& now);
// The six logs an archive offers, in order, whether or not they exist.
[[nodiscard]] QStringList archivableLogFiles(const service::ServicePaths& paths, const QString& dataFolder);

struct ArchiveRequest {
    QString destination;
    QStringList files;
    QString diagnostics;
    // Where the work folder goes: the system's temporary folder unless a
    // test says otherwise.
    QString temporaryFolder;
};

// Writes a ZIP holding the folder "Vandril Logs" with the logs that exist
// and diagnostics.txt. Blocks; runs on any thread. The ZIP is written beside
// the destination and renamed over it only when complete, so a failure
// leaves an older file as it was; logs are streamed, never held in memory.
[[nodiscard]] std::optional<LogArchiveError> writeLogArchive(const ArchiveRequest& request);
// The same on a worker thread; the caller suspends until it ends.
[[nodiscard]] QCoro::Task<std::optional<LogArchiveError>> archiveLogs(ArchiveRequest request);

// Empties the logs the server may hold open (it keeps writing to the same
// file) and deletes the rotated and temporary ones. Never fails.
void clearLogs(const service::ServicePaths& paths, const QString& dataFolder, platform::Logger& logger);

} // namespace vandril::diagnostics
