#include "logs/file_follower.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace vandril::logs {

using platform::files::FileStatus;

int FileFollower::open(const QString& path, const Reader& reader, std::optional<qint64> backfill)
{
    m_fd = platform::files::FileDescriptor(-1);
    m_offset = 0;
    m_noticedNotRegular = false;
    int error = 0;
    qint64 size = 0;
    if (!openPath(path, reader, error, size))
        return error;
    if (backfill && size > *backfill) {
        m_offset = size - std::clamp<qint64>(*backfill, 0, sliceSize);
        m_skipPartialLine = true;
    }
    readTo(size, reader);
    return 0;
}

void FileFollower::poll(const QString& path, const Reader& reader)
{
    bool replaced = false;
    if (isOpen()) {
        const std::optional<FileStatus> current = platform::files::statusOf(m_fd.get());
        const std::optional<FileStatus> named = platform::files::statusAt(path);
        if (current && named && named->regular && named->isSameFile(*current)) {
            if (current->size < m_offset) {
                m_offset = 0;
                reader.changed(Change::restarted);
            }
            readTo(current->size, reader);
            return;
        }
        // What the server wrote to the old file before it went is still
        // read, so a rotation loses no line.
        if (current)
            readTo(current->size, reader);
        m_fd = platform::files::FileDescriptor(-1);
        m_offset = 0;
        replaced = true;
    }
    int error = 0;
    qint64 size = 0;
    if (!openPath(path, reader, error, size)) {
        // Something that is not a regular file has had its own notice.
        if (replaced && error != EINVAL)
            reader.changed(Change::missing);
        return;
    }
    if (replaced)
        reader.changed(Change::restarted);
    readTo(size, reader);
}

bool FileFollower::openPath(const QString& path, const Reader& reader, int& error, qint64& size)
{
    m_skipPartialLine = false;
    FileStatus status;
    m_fd = platform::files::openRegularDescriptor(path, status, &error);
    if (!isOpen()) {
        if (error != EINVAL) {
            m_noticedNotRegular = false;
        } else if (!m_noticedNotRegular) {
            m_noticedNotRegular = true;
            reader.changed(Change::notRegular);
        }
        return false;
    }
    m_noticedNotRegular = false;
    size = status.size;
    return true;
}

void FileFollower::readTo(qint64 end, const Reader& reader)
{
    while (m_offset < end) {
        const qint64 wanted = std::min<qint64>(end - m_offset, readSize);
        if (m_slice.size() < wanted)
            m_slice.resize(qsizetype(wanted));
        const ssize_t got = ::pread(m_fd.get(), m_slice.data(), size_t(wanted), m_offset);
        if (got < 0 && errno == EINTR)
            continue;
        // An error or a file cut shorter meanwhile: the next read sees it.
        if (got <= 0)
            break;
        m_offset += got;
        QByteArrayView bytes(m_slice.constData(), qsizetype(got));
        if (m_skipPartialLine) {
            m_skipPartialLine = false;
            // A backfill without any line feed is kept whole: the splitter
            // caps it.
            const qsizetype newline = bytes.indexOf('\n');
            if (newline >= 0)
                bytes = bytes.sliced(newline + 1);
        }
        reader.bytes(bytes);
    }
    // A follower idles between small appends; a large read's buffer is not
    // kept for them.
    if (m_slice.size() > 64 * 1024)
        m_slice = QByteArray();
}

} // namespace vandril::logs
