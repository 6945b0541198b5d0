/*
 * Decodes wait statuses and picks the line of a log to show as the server's last words.
 */
#include "service/server_exit.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>

namespace vandril::service {

namespace {

// The end of a log holds its last line many times over.
constexpr qint64 kMaxTailBytes = 8192;

} // namespace

// For example, 768 is exit code 3, 9 is signal 9, and 139 is signal 11, since the core dump bit
// 0x80 is masked off.
ExitStatus exitStatusOf(int waitStatus)
{
    const int low = waitStatus & 0x7f;
    // 0x7f marks a stopped process, not an ended one.
    if (low != 0 && low != 0x7f)
        return ExitStatus{low, 0};
    return ExitStatus{0, (waitStatus >> 8) & 0xff};
}

QString describeExit(int waitStatus)
{
    const ExitStatus end = exitStatusOf(waitStatus);
    if (end.signal != 0)
        return QCoreApplication::translate("StartFailure", "signal %1", "how the server ended").arg(end.signal);
    return QCoreApplication::translate("StartFailure", "status %1", "how the server ended").arg(end.code);
}

QString lastLine(const QByteArray& output, qsizetype maximum)
{
    const QList<QByteArray> lines = output.split('\n');
    // Goes backwards, so blank lines at the end are passed over.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (line.isEmpty())
            continue;
        // With a maximum of 300, a longer line keeps 299 characters plus the ellipsis.
        return line.size() > maximum ? line.left(maximum - 1) + QChar(0x2026) : line;
    }
    return {};
}

QString lastErrorLine(const QString& path, const OutputSince& since, qsizetype maximum)
{
    if (since.modifiedAfter) {
        // The file's time stands for all its lines: one late write makes its last line count as
        // new.
        const QFileInfo info(path);
        if (!info.exists() || info.lastModified() < *since.modifiedAfter)
            return {};
    }
    return lastLine(platform::files::readTail(path, kMaxTailBytes, since.offset), maximum);
}

} // namespace vandril::service
