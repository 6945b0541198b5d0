#pragma once

#include "logs/log_filter.h"
#include "logs/log_parser.h"
#include "logs/line_splitter.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdio>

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

    void feed(QByteArrayView bytes);
    // Prints an unfinished last line too, and flushes.
    void finish();
    void flush();
    // Forgets an unfinished line, e.g. when the followed file was truncated.
    void discardPartialLine() { m_splitter.clear(); }

private:
    void printLine(QByteArrayView raw, bool truncated);

    logs::LogFilter m_filter;
    bool m_colour;
    std::FILE* m_out;
    logs::IdentifierSource m_ids;
    logs::LineSplitter m_splitter;
    QByteArray m_pending;
};

// Prints `path` ("-" for standard input) and, with `follow`, keeps printing
// what is appended until the process is interrupted. Returns the exit
// status; errors go to `errors`. A path that does not hold a regular file is
// an error, and so is one that stops holding one while followed.
[[nodiscard]] int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour,
                           std::FILE* out = stdout, std::FILE* errors = stderr);

} // namespace vandril::app
