/*
 * Copies the logs into a private staging folder, has zipFolder() pack that folder into a temporary
 * file, and moves the result over the destination; it also empties the live logs on request.
 * archiveLogs() hands writeLogArchive() to the global thread pool and passes back its result. The
 * list of names that reached the staging folder links the copying to the packing. An empty
 * optional means success throughout.
 */
#include "diagnostics/log_archive.h"

#include "diagnostics/zip_folder.h"

#include "platform/files.h"
#include "platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

namespace vandril::diagnostics {

namespace {

const QString kTopFolder = QStringLiteral("Vandril Logs");

LogArchiveError fileSystemError(const QString& message)
{
    return {LogArchiveError::Kind::fileSystem, message};
}

// Copies in bounded slices when the system copy refuses (special files, a
// file that shrinks while it is copied).
bool streamCopy(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Left uninitialised because read() fills it and only the bytes read are written on. Full
    // slices of 1 MiB would take a 2.5 MiB file in three rounds, the last of 0.5 MiB, and a fourth
    // read of 0 ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        // A short write counts as failure. The partial target stays behind here, and
        // writeLogArchive() removes it.
        if (target.write(buffer.constData(), read) != read)
            return false;
    }
}

} // namespace

LogArchiveError LogArchiveError::nothingToArchive()
{
    return {Kind::nothingToArchive,
            QCoreApplication::translate("LogArchive", "No log files were found to archive yet.")};
}

QString archiveTimestamp(const QDateTime& now)
{
    // The C locale keeps the digits plain whatever the user's language, and the fixed widths make
    // names sort by time.
    return QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd-HHmmss"));
}

QStringList archivableLogFiles(const service::ServicePaths& paths, const QString& dataFolder)
{
    // The order matters when two paths end in the same file name: writeLogArchive() keeps the
    // first one it can copy.
    return {paths.standardOutput,
            paths.standardError,
            paths.serviceLog,
            paths.labelLogInLogsFolder,
            service::ServicePaths::serverLog(dataFolder),
            service::ServicePaths::rotatedServerLog(dataFolder)};
}

std::optional<LogArchiveError> writeLogArchive(const ArchiveRequest& request)
{
    const QString temporaryFolder = request.temporaryFolder.isEmpty() ? QDir::tempPath() : request.temporaryFolder;
    // The random part keeps archives that run at the same time out of each other's work folder.
    const QString work = temporaryFolder + QLatin1String("/vandril-log-archive-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString staging = work + QLatin1Char('/') + kTopFolder;
    if (const Result<void> created = platform::files::createDirectories(staging); !created)
        return fileSystemError(created.error().message);
    // Removed on every way out, whatever happened.
    const std::unique_ptr<const QString, void (*)(const QString*)> cleanup(
        &work, [](const QString* folder) { QDir(*folder).removeRecursively(); });

    // Only what really arrived in the staging folder is listed, since zipFolder() treats a name it
    // cannot read as an error.
    QStringList names;
    for (const QString& file : request.files) {
        const QFileInfo info(file);
        if (!info.exists())
            continue;
        const QString name = info.fileName();
        const QString target = staging + QLatin1Char('/') + name;
        // All logs land in one flat folder, so of a/x.log and b/x.log only the first is kept. If
        // copying the first failed, its name is not listed and the second gets its turn.
        if (names.contains(name))
            continue;
        // A log that cannot be copied is left out and does not fail the archive; its half-written
        // copy is removed.
        if (QFile::copy(file, target) || streamCopy(file, target))
            names << name;
        else
            QFile::remove(target);
    }
    // Diagnostics text alone is worth an archive. Nothing to archive is reported only when there
    // is neither text nor a copied log.
    if (!request.diagnostics.isEmpty()) {
        if (platform::files::writeFile(staging + QLatin1String("/diagnostics.txt"), request.diagnostics.toUtf8()))
            names << QStringLiteral("diagnostics.txt");
    } else if (names.isEmpty()) {
        return LogArchiveError::nothingToArchive();
    }

    const QFileInfo destination(request.destination);
    // In the destination's own folder, because rename() cannot cross file systems. For logs.zip
    // the name is like .logs.zip.partial-1a2b3c4d.
    const QString partial = destination.absolutePath() + QLatin1String("/.") + destination.fileName()
        + QLatin1String(".partial-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    if (std::optional<QString> failed = zipFolder({staging, kTopFolder, names, partial, request.destination})) {
        QFile::remove(partial);
        return fileSystemError(*failed);
    }
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(request.destination).constData()) != 0) {
        // Read before the partial file is removed, as that call may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        return fileSystemError(
            QCoreApplication::translate("LogArchive", "Couldn't save %1: %2").arg(request.destination, reason));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<LogArchiveError>> archiveLogs(ArchiveRequest request)
{
    // The pool wants a copyable task; the promise is not.
    auto promise = std::make_shared<QPromise<std::optional<LogArchiveError>>>();
    QFuture<std::optional<LogArchiveError>> future = promise->future();
    // The task owns the request and a share of the promise, so neither depends on the coroutine's
    // frame.
    QThreadPool::globalInstance()->start([promise, request = std::move(request)] {
        promise->start();
        promise->addResult(writeLogArchive(request));
        promise->finish();
    });
    co_return co_await future;
}

void clearLogs(const service::ServicePaths& paths, const QString& dataFolder, platform::Logger& logger)
{
    // WriteOnly alone would truncate on opening, hence Append; ExistingOnly keeps a log that is
    // not there from being created.
    for (const QString& path : {paths.standardOutput, paths.standardError, paths.serviceLog,
                                paths.labelLogInLogsFolder, service::ServicePaths::serverLog(dataFolder)}) {
        // Emptied in place: the server keeps its open handle and goes on
        // writing to the same file.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
            std::ignore = file.resize(0);
    }
    for (const QString& path : {service::ServicePaths::rotatedServerLog(dataFolder), paths.temporaryStandardOutput,
                                paths.temporaryStandardError})
        std::ignore = platform::files::removeFile(path);
    logger.info(QStringLiteral("Logs cleared from the menu bar app"));
}

} // namespace vandril::diagnostics
