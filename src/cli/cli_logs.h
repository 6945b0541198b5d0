#pragma once

#include "logs/line_splitter.h"
#include "logs/log_filter.h"
#include "logs/log_follower.h"
#include "logs/log_line.h"
#include "logs/record_continuation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace vandril::platform {
class Clock;
} // namespace vandril::platform

namespace vandril::app {

// Turns raw log bytes into the viewer's display text, one line per entry,
// and writes it to a stdio stream in large blocks.
class LogPrinter {
public:
    // `colour`: ANSI colours by level, and control characters in the logged
    // text shown as visible symbols, so that a log line cannot drive the
    // terminal.
    LogPrinter(logs::LogFilter filter, bool colour, std::FILE* out);
    ~LogPrinter();
    LogPrinter(const LogPrinter&) = delete;
    LogPrinter& operator=(const LogPrinter&) = delete;

    // Bytes cut into lines here, e.g. from a pipe.
    void feed(QByteArrayView bytes);
    // Prints an unfinished last line too, and flushes.
    void finish();
    void flush();
    // One line already cut, e.g. by a follower; `truncated` as LineSplitter
    // says. Lines without a level of their own that continue the line above
    // are filtered and coloured at its level.
    void printLine(QByteArrayView raw, bool truncated);
    // The next line starts a record: the lines before it were another file's.
    void startOver();

private:
    void appendLine(QByteArrayView raw, bool truncated);
    void writePending();

    logs::LogFilter m_filter;
    bool m_colour;
    std::FILE* m_out;
    logs::IdentifierSource m_ids;
    logs::RecordLevels m_levels;
    logs::LineSplitter m_splitter;
    QByteArray m_pending;
};

// `logs --follow FILE`: prints the file as it is, then at every tick of
// `clock` what was appended, starting over on a file that was truncated or
// replaced by another (a rotation) and waiting for one that is missing. The
// following is the log window's (LogFollower); what is the command's own is
// where the lines go and that a path without a regular file ends it.
class FollowedLog {
public:
    // `clock` and `printer` must outlive this; `failed` is called with the
    // exit status once the path no longer holds a regular file.
    FollowedLog(QString path, LogPrinter& printer, platform::Clock& clock, std::FILE* errors,
                std::function<void(int status)> failed);
    ~FollowedLog();
    FollowedLog(const FollowedLog&) = delete;
    FollowedLog& operator=(const FollowedLog&) = delete;

    // Prints what the file holds now and starts the ticks; the exit status
    // when the path cannot be followed at all.
    [[nodiscard]] std::optional<int> start();
    // Prints what was appended since the last read.
    void poll();

    static constexpr std::chrono::milliseconds interval{500};

private:
    void changed(logs::LogFollower::Change change);
    void read();

    QString m_path;
    LogPrinter& m_printer;
    std::FILE* m_errors;
    std::function<void(int status)> m_failed;
    bool m_notRegular = false;
    logs::LogFollower m_follower;
};

// Prints `path` ("-" for standard input) and, with `follow`, keeps printing
// what is appended until the process is interrupted. Returns the exit
// status; errors go to `errors`. A path that does not hold a regular file is
// an error, and so is one that stops holding one while followed.
[[nodiscard]] int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour,
                           std::FILE* out = stdout, std::FILE* errors = stderr);

} // namespace vandril::app
