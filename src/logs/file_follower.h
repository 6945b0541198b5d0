#pragma once

#include "platform/files.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace vandril::logs {

// Follows one log file by its path, for the log window and for
// `logs --follow`. Each read takes what was appended since the last one. A
// file truncated in place is read again from its start. When the path comes
// to name another file (the old one renamed away by a rotation, or removed
// and written anew), the old file's last bytes are read first, then the new
// file from its start, however long it already is. Only regular files are
// read, opened without blocking: a FIFO or a device put at the path is
// refused. The path is the caller's at every read, so a data folder that
// moves takes effect at the next one.
class FileFollower {
public:
    // What a read found besides bytes.
    enum class Change {
        // The file was truncated, or the path names another file now: the
        // bytes that follow are that file's from its start.
        restarted,
        // The file that was read went away and nothing is at its path.
        missing,
        // The path holds something other than a regular file. Said once,
        // until the path holds something else.
        notRegular,
    };

    struct Reader {
        std::function<void(QByteArrayView bytes)> bytes;
        std::function<void(Change change)> changed;
    };

    // The most a backfill reads.
    static constexpr qsizetype sliceSize = 1 << 20;
    // A file that grew by gigabytes between two reads is handed over a block
    // at a time and never sits in memory whole. The block is small enough to
    // stay in the cache while its lines are parsed: a larger one has left it
    // by then, and its copy out of the page cache costs twice.
    static constexpr qsizetype readSize = 128 * 1024;

    // Starts over on `path`: all of it, or with `backfill` only its last
    // that many bytes (at most sliceSize), from the first line that starts
    // within them. Returns the open's errno, 0 once opened; a path that holds
    // something other than a regular file is said to `reader` too (EINVAL).
    int open(const QString& path, const Reader& reader, std::optional<qint64> backfill = std::nullopt);
    // Reads what was appended since the last read, or notices that the file
    // was truncated, replaced or removed. A path not open yet is read from
    // its start once it holds a file.
    void poll(const QString& path, const Reader& reader);

    // Whether a file is being followed (it was there at the last read).
    [[nodiscard]] bool isOpen() const { return m_fd.get() >= 0; }
    // How far the followed file has been read.
    [[nodiscard]] qint64 offset() const { return m_offset; }

private:
    // Opens `path` afresh; false when it is not there or not regular.
    bool openPath(const QString& path, const Reader& reader, int& error, qint64& size);
    // Hands over [offset, end) of the open file.
    void readTo(qint64 end, const Reader& reader);

    platform::files::FileDescriptor m_fd{-1};
    qint64 m_offset = 0;
    bool m_noticedNotRegular = false;
    // Set on a backfill that starts inside the file: the bytes up to its
    // first line feed are the end of a line whose start was not read.
    bool m_skipPartialLine = false;
    QByteArray m_slice;
};

} // namespace vandril::logs
