#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

class QFile;

namespace vandril::platform::files {

// Property lists and JSON we read are a few kilobytes; anything near this is
// not ours and would only cost memory and parse time.
inline constexpr qint64 kMaxStructuredFileBytes = 1024 * 1024;

// The system's own words for an errno value, as this layer's errors give them.
[[nodiscard]] QString systemReason(int error);

// A regular file (after following links) that the user may execute.
[[nodiscard]] bool isExecutableFile(const QString& path);
[[nodiscard]] bool exists(const QString& path);
// Permission bits for files and folders others may read but never change.
inline constexpr unsigned kSharedFileMode = 0644;
inline constexpr unsigned kSharedFolderMode = 0755;

// Creates `path` and every missing parent; an existing folder is fine and
// keeps its own mode. With `mode` each new folder gets exactly those bits
// whatever the umask; without, 0755 as the umask narrows it, so that a
// private umask keeps its folders private.
[[nodiscard]] Result<void> createDirectories(const QString& path, std::optional<unsigned> mode = std::nullopt);
// Replaces `path` with `bytes` atomically: a new file renamed over the old
// one, so a reader never sees half a file. With `mode` the file gets exactly
// those bits whatever the umask; without, the umask decides.
[[nodiscard]] Result<void> writeFile(const QString& path, const QByteArray& bytes,
                                     std::optional<unsigned> mode = std::nullopt);
// The whole file, or nullopt when it is missing or unreadable.
[[nodiscard]] std::optional<QByteArray> readFile(const QString& path);
// The whole file, for files other programs or the user can replace: opened
// without blocking (a FIFO is refused, never waited on), refused unless it is
// a regular file once links are followed (a link to /dev/zero is refused), and
// refused past `maxBytes`. The error says which, with the path; `errorCode`,
// when given, receives errno on failure (EINVAL: not a regular file, EFBIG:
// past the cap).
[[nodiscard]] Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, int* errorCode = nullptr);
// As readRegularFile, for a file whose content the application acts on and
// that is looked for where an installer or the user puts it: refused (EPERM)
// unless the opened file belongs to this user or to root and nobody else may
// write to it, so that another user cannot have it read in their place.
[[nodiscard]] Result<QByteArray> readProtectedFile(const QString& path, qint64 maxBytes, int* errorCode = nullptr);
// The rest of a descriptor the caller opened and judged itself (so that what
// it checked is what is read), with readRegularFile's cap and errors; `path`
// only names the file in them, `sizeHint` is the size fstat() gave.
[[nodiscard]] Result<QByteArray> readDescriptor(int fd, const QString& path, qint64 sizeHint, qint64 maxBytes,
                                                int* errorCode = nullptr);
// Opens `file` for reading from `path`, a file others can replace, as
// readRegularFile does: without blocking, and only when the descriptor it
// opened is a regular file, so a swap between any check and the open cannot
// hand over a FIFO or a device. `errorCode` as for readRegularFile.
[[nodiscard]] Result<void> openRegularFile(QFile& file, const QString& path, int* errorCode = nullptr);
// The end of a file others may replace, opened like readRegularFile: at
// most the last `maxBytes`, and nothing before `fromOffset` (a size noted
// earlier, so that only what was written since is read). Empty when the file
// is missing, not regular, or has not grown past `fromOffset`.
[[nodiscard]] QByteArray readTail(const QString& path, qint64 maxBytes, qint64 fromOffset = 0);
[[nodiscard]] Result<void> removeFile(const QString& path);
// Removes the folder at `path` if it is one and empty (never a link, never
// anything in it); whether it went.
bool removeEmptyDirectory(const QString& path);

// What is at a path itself, a link not followed.
enum class PathKind {
    missing,
    // A regular file whose owner is the user running this program.
    ownRegularFile,
    // A symbolic link; `linkTarget` says where it points.
    link,
    // Anything else: a folder, a device, a FIFO, another user's file.
    other,
};
[[nodiscard]] PathKind pathKindAt(const QString& path, QString* linkTarget = nullptr);
// Replaces `path` with `bytes` as writeFile does, but only where nothing is
// there yet or a regular file of the user's own: a link (a link to /dev/null
// says "never run this") or anything else is refused, never written through.
// The new file is renamed over the path, so a link put there after the check
// is replaced, not followed.
[[nodiscard]] Result<void> replaceOwnFile(const QString& path, const QByteArray& bytes, unsigned mode);

// An open descriptor, closed when this goes; -1 holds none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    [[nodiscard]] int get() const { return m_fd; }
    // Hands the descriptor over; it is no longer closed here.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// What fstat() or stat() says of a file. Which file it is matters to a
// reader that follows a path: a log renamed away and replaced by another at
// the same path is another file, even when the new one is longer.
struct FileStatus {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    bool regular = false;

    [[nodiscard]] bool isSameFile(const FileStatus& other) const
    {
        return device == other.device && inode == other.inode;
    }
};
// Links followed; nullopt when nothing can be found there.
[[nodiscard]] std::optional<FileStatus> statusAt(const QString& path);
[[nodiscard]] std::optional<FileStatus> statusOf(int fd);
// Opens `path` as openRegularFile does, as a bare descriptor (-1 on
// failure, `errorCode` as for readRegularFile), with what fstat() said.
[[nodiscard]] FileDescriptor openRegularDescriptor(const QString& path, FileStatus& status, int* errorCode = nullptr);

} // namespace vandril::platform::files
