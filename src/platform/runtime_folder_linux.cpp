/*
 * Picks the folder for the user's runtime files by putting each candidate through a chain of
 * checks, where the first failure becomes the message. The session and system folders are passed
 * over silently when unfit; only the fallback is created, and only its failure is reported. The
 * candidates come from the environment and the effective uid.
 */
#include "platform/runtime_folder.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace vandril::platform {

namespace {

// Why `path` cannot hold the user's runtime files, or empty when it can.
// Looked at without following links: a link's target may change under us.
QString unfitness(const QString& path, uid_t uid)
{
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("%1 is not an absolute path").arg(path);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, files::systemReason(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != uid)
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(info.st_uid);
    // Any group or other bit fails: 0750 & 0077 leaves 0050, and the message then shows 0750. The
    // wider 07777 mask keeps the sticky and set-id bits visible in it.
    if ((info.st_mode & 0077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2, not 0700)")
            .arg(path, QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'));
    return {};
}

} // namespace

Result<QString> userRuntimeFolder(const RuntimeFolderCandidates& candidates, uid_t uid)
{
    for (const QString& path : {candidates.session, candidates.system}) {
        if (!path.isEmpty() && unfitness(path, uid).isEmpty())
            return QDir::cleanPath(path);
    }
    if (candidates.fallback.isEmpty())
        return Error{QStringLiteral("no runtime folder is set ($XDG_RUNTIME_DIR)")};
    // Cleaning drops a trailing slash, with which lstat would follow a link instead of seeing it.
    const QString path = QDir::cleanPath(candidates.fallback);
    // Made closed from the start; one that already exists must be ours as made.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return Error{QStringLiteral("cannot create %1: %2").arg(path, files::systemReason(errno))};
    // EEXIST says only that the name is taken, perhaps by a file, a link or another user's folder,
    // so the same checks run here too.
    if (const QString why = unfitness(path, uid); !why.isEmpty())
        return Error{why};
    return path;
}

RuntimeFolderCandidates currentRuntimeFolderCandidates()
{
    const uid_t uid = ::geteuid();
    RuntimeFolderCandidates candidates;
    candidates.session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    candidates.system = QStringLiteral("/run/user/%1").arg(uid);
    candidates.fallback = QDir::tempPath() + QStringLiteral("/vandril-runtime-%1").arg(uid);
    return candidates;
}

} // namespace vandril::platform
