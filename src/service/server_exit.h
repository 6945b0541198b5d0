#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// How the server's process ended and the last thing it said, as every
// manager reports it and every reason shown to the user tells it.
namespace vandril::service {

// A raw wait status as the service managers report it (launchd's
// LastExitStatus): the low seven bits hold the signal that ended the process,
// the next byte its exit code.
struct ExitStatus {
    int signal = 0; // 0 when the process exited
    int code = 0;   // 0 when it was ended by a signal
    [[nodiscard]] bool isClean() const { return signal == 0 && code == 0; }
};
[[nodiscard]] ExitStatus exitStatusOf(int waitStatus);
// "signal 9" or "status 3": how the process ended, for the user.
[[nodiscard]] QString describeExit(int waitStatus);

// The last non-empty line of what a program wrote, trimmed, and cut to
// `maximum` characters, an ellipsis included.
[[nodiscard]] QString lastLine(const QByteArray& output, qsizetype maximum = 300);

// What part of a log file is still news.
struct OutputSince {
    // Only what was written past this size (a size noted at a start).
    qint64 offset = 0;
    // Nothing when the file was last written before then.
    std::optional<QDateTime> modifiedAfter;

    [[nodiscard]] static OutputSince pastSize(qint64 size) { return {size, std::nullopt}; }
    [[nodiscard]] static OutputSince writtenAfter(const QDateTime& time) { return {0, time}; }
};
// The last line the server wrote to the file at `path` (its standard error)
// since `since`; empty when there is none, or the file is missing or not a
// regular file.
[[nodiscard]] QString lastErrorLine(const QString& path, const OutputSince& since = {}, qsizetype maximum = 300);

} // namespace vandril::service
