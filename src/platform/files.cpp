/*
 * Reads, writes, creates and removes files, and reports most failures as a sentence naming the
 * path. Reads of files that others may replace go through openRegular(), which opens first and
 * judges the descriptor afterwards; readWholeFile() then hands that descriptor to
 * readDescriptor(), which collects the bytes under a cap. Both ways of writing fill a temporary
 * file and rename it over the target, so a failure before the rename leaves the old content alone.
 * Nothing is remembered between calls, and FileDescriptor closes what was opened on every early
 * return.
 */
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::platform::files {

QString systemReason(int error)
{
    // strerror() words its text in the current locale, so the bytes are decoded as local 8-bit
    // text.
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // The isFile() test is needed because folders carry the execute bit too, where it means
    // search. access() judges by the real user id, not the effective one.
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

bool exists(const QString& path)
{
    // Links are followed, so a link whose target is gone counts as not existing.
    return QFileInfo::exists(path);
}

Result<void> createDirectories(const QString& path, std::optional<unsigned> mode)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    if (info.exists())
        return Error{QStringLiteral("Cannot create folder %1: a file is in the way").arg(path)};
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // From the top down, so that every folder made here gets its mode and
    // the ones that were there already keep theirs.
    qsizetype slash = 0;
    // For /a/b/c the steps are /a, /a/b and, once no slash is left, the whole path; that last step
    // ends the loop.
    while (slash >= 0) {
        slash = absolute.indexOf(QLatin1Char('/'), slash + 1);
        const QString step = slash < 0 ? absolute : absolute.left(slash);
        const QByteArray native = QFile::encodeName(step);
        // Tried without looking first: a folder that another process makes in the meantime gives
        // EEXIST and passes like one that was there before.
        if (::mkdir(native.constData(), mode.value_or(kSharedFolderMode)) == 0) {
            // mkdir() honours the umask, which may be tighter or looser.
            if (mode && ::chmod(native.constData(), *mode) != 0)
                return Error{QStringLiteral("Cannot create folder %1: %2").arg(step, systemReason(errno))};
        } else if (const int code = errno; code != EEXIST || !QFileInfo(step).isDir()) {
            const QString reason = code == EEXIST ? QStringLiteral("a file is in the way") : systemReason(code);
            return Error{QStringLiteral("Cannot create folder %1: %2").arg(path, reason)};
        }
    }
    return {};
}

Result<void> writeFile(const QString& path, const QByteArray& bytes, std::optional<unsigned> mode)
{
    // QSaveFile resolves a link at the path and replaces the file it points to, where
    // replaceOwnFile() refuses.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())};
    // On the temporary file, before the rename: the file never appears under
    // its name with looser bits.
    if (mode && ::fchmod(file.handle(), *mode) != 0) {
        // Taken before cancelWriting(), whose own system calls may change errno.
        const QString reason = systemReason(errno);
        file.cancelWriting();
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, reason)};
    }
    // Writes are buffered: flush here, as commit() can fail to notice a
    // failed final flush (a full disk) and would rename an empty file over
    // the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, reason)};
    }
    if (!file.commit())
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())};
    return {};
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    // Only a failed open gives nullopt; an empty file gives an empty array, so callers can tell
    // the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

namespace {

// Code and reason come separately because some refusals are not the system's: a file past the cap
// pairs EFBIG with a text that names the limit.
Error readFailure(const QString& path, int code, const QString& reason, int* errorCode)
{
    if (errorCode)
        *errorCode = code;
    return Error{QStringLiteral("Cannot read %1: %2").arg(path, reason)};
}

// O_NONBLOCK keeps open() from waiting for a writer on a FIFO; on a regular
// file it changes nothing. The type is checked on the opened descriptor, not
// on the path, which can be swapped in between.
FileDescriptor openRegular(const QString& path, struct stat& info, int& error)
{
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // at this path from becoming the controlling one.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        error = errno;
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        // Copied before the return, as closing fd on the way out may overwrite errno.
        error = errno;
        return FileDescriptor(-1);
    }
    if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
        return FileDescriptor(-1);
    }
    return fd;
}

QString reasonFor(int error)
{
    // openRegular() sets EINVAL itself for a wrong file type, and the system's words for that
    // value would not tell the user so.
    return error == EINVAL ? QStringLiteral("not a regular file") : systemReason(error);
}

} // namespace

namespace {

// With `protectedOnly`, the opened file must be this user's or root's and
// writable by its owner alone.
Result<QByteArray> readWholeFile(const QString& path, qint64 maxBytes, int* errorCode, bool protectedOnly)
{
    struct stat info {};
    int error = 0;
    const FileDescriptor fd = openRegular(path, info, error);
    if (fd.get() < 0)
        return readFailure(path, error, reasonFor(error), errorCode);
    // Judged on the opened descriptor, so the file that passes is the file that is read. Mode 0644
    // passes; 0664 has the group's write bit and is refused, even when root owns it.
    if (protectedOnly
        && ((info.st_uid != ::geteuid() && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return readFailure(path, EPERM, QStringLiteral("another user may change it"), errorCode);
    return readDescriptor(fd.get(), path, info.st_size, maxBytes, errorCode);
}

} // namespace

Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, int* errorCode)
{
    return readWholeFile(path, maxBytes, errorCode, false);
}

Result<QByteArray> readProtectedFile(const QString& path, qint64 maxBytes, int* errorCode)
{
    return readWholeFile(path, maxBytes, errorCode, true);
}

Result<QByteArray> readDescriptor(int fd, const QString& path, qint64 sizeHint, qint64 maxBytes, int* errorCode)
{
    const auto tooLarge = [&] {
        return readFailure(path, EFBIG, QStringLiteral("larger than %1 bytes").arg(maxBytes), errorCode);
    };
    // Spares reading a file already known to be too large.
    if (sizeHint > maxBytes)
        return tooLarge();

    // The file may grow between fstat() and the reads, so the cap holds for
    // what is read, not for what fstat() said.
    QByteArray bytes;
    // The spare byte lets the end show without growing the buffer: a 10-byte file gets 11, the
    // first read fills 10 and the next returns 0.
    bytes.resize(static_cast<qsizetype>(std::max<qint64>(sizeHint, 0)) + 1);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer either proves the file too large or has to grow, never past maxBytes + 1.
        // With a hint of 0 and a cap of 4 it goes 1, 3, 5; a fifth byte fills it and fails, while
        // a 4-byte file leaves room and ends normally.
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                return tooLarge();
            bytes.resize(std::min<qsizetype>(bytes.size() * 2 + 1, static_cast<qsizetype>(maxBytes) + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return readFailure(path, errno, systemReason(errno), errorCode);
        }
        if (got == 0)
            break;
        // A read may deliver less than asked for, so only a return of 0 counts as the end.
        filled += got;
    }
    if (filled > maxBytes)
        return tooLarge();
    bytes.truncate(filled);
    return bytes;
}

Result<void> openRegularFile(QFile& file, const QString& path, int* errorCode)
{
    struct stat info {};
    int error = 0;
    FileDescriptor fd = openRegular(path, info, error);
    if (fd.get() < 0) {
        if (errorCode)
            *errorCode = error;
        return Error{QStringLiteral("Cannot open %1: %2").arg(path, reasonFor(error))};
    }
    // QFile refuses to open while it is already open, so a caller's earlier file is let go here.
    file.close();
    // On success the QFile closes the descriptor, hence the release() below. On failure fd still
    // owns it and closes it, so it has one owner either way.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (errorCode)
            *errorCode = EIO;
        return Error{QStringLiteral("Cannot open %1: %2").arg(path, file.errorString())};
    }
    (void)fd.release();
    return {};
}

QByteArray readTail(const QString& path, qint64 maxBytes, qint64 fromOffset)
{
    struct stat info {};
    int error = 0;
    const FileDescriptor fd = openRegular(path, info, error);
    if (fd.get() < 0)
        return {};
    // A file cut shorter since the offset was noted starts over.
    const qint64 size = info.st_size;
    // With 1000 bytes and a maxBytes of 100, an offset of 0 starts at 900 and one of 950 at 950;
    // an offset of 1200 is past the end, counts as 0 and starts at 900.
    const qint64 start = std::max<qint64>(fromOffset <= size ? fromOffset : 0, size - maxBytes);
    if (start >= size)
        return {};
    QByteArray bytes(static_cast<qsizetype>(size - start), Qt::Uninitialized);
    // The file may shrink after fstat(), so fewer bytes can arrive than were asked for; the buffer
    // is uninitialised and must be cut to what came.
    const ssize_t got = ::pread(fd.get(), bytes.data(), static_cast<size_t>(bytes.size()), start);
    if (got <= 0)
        return {};
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

namespace {

FileStatus statusFrom(const struct stat& info)
{
    return FileStatus{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), S_ISREG(info.st_mode)};
}

} // namespace

std::optional<FileStatus> statusAt(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return statusFrom(info);
}

// Comparing this with statusAt() through isSameFile() tells whether a path still leads to the file
// held open.
std::optional<FileStatus> statusOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return statusFrom(info);
}

FileDescriptor openRegularDescriptor(const QString& path, FileStatus& status, int* errorCode)
{
    struct stat info {};
    int error = 0;
    FileDescriptor fd = openRegular(path, info, error);
    if (fd.get() < 0) {
        if (errorCode)
            *errorCode = error;
        return fd;
    }
    // Written only on success; after a failure the caller's status is as it was.
    status = statusFrom(info);
    return fd;
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> removeFile(const QString& path)
{
    QFile file(path);
    // A missing file counts as removed, so a repeated call succeeds.
    if (!file.exists())
        return {};
    if (!file.remove())
        return Error{QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString())};
    return {};
}

PathKind pathKindAt(const QString& path, QString* linkTarget)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // ENOTDIR means a parent is not a folder, so nothing can be there. Other errors, such as a
    // folder that may not be searched, give other, which makes replaceOwnFile() refuse instead of
    // assuming a free path.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::other;
    if (S_ISLNK(info.st_mode)) {
        if (linkTarget)
            *linkTarget = QFile::symLinkTarget(path);
        return PathKind::link;
    }
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        return PathKind::ownRegularFile;
    return PathKind::other;
}

Result<void> replaceOwnFile(const QString& path, const QByteArray& bytes, unsigned mode)
{
    const auto refused = [&path](const QString& why) {
        return Error{QStringLiteral("Cannot write %1: %2").arg(path, why)};
    };
    QString target;
    switch (pathKindAt(path, &target)) {
    case PathKind::missing:
    case PathKind::ownRegularFile:
        break;
    case PathKind::link:
        return refused(QStringLiteral("it is a link to %1").arg(target));
    case PathKind::other:
        return refused(QStringLiteral("it is not a regular file of ours"));
    }
    const QFileInfo info(path);
    // In the target's own folder, because rename() cannot cross file systems. For app.conf the
    // name is .app.conf. with the six X replaced by random characters.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return refused(temporary.errorString());
    if (::fchmod(temporary.handle(), mode) != 0)
        return refused(systemReason(errno));
    // The order matters: flush() passes Qt's buffer to the kernel and fsync() passes it to the
    // disk, so a crash after the rename does not leave an empty file under the name.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return refused(temporary.errorString());
    // rename() replaces whatever is at the path itself, a link included.
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return refused(systemReason(errno));
    // Until here each early return deletes the temporary file; now its old name is no longer ours
    // to remove.
    temporary.setAutoRemove(false);
    return {};
}

bool removeEmptyDirectory(const QString& path)
{
    // rmdir() checks and removes in one step, so nothing can be put into the folder between a look
    // and the removal.
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace vandril::platform::files
