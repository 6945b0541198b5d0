#pragma once

#include "logs/log_line.h"

#include <QByteArrayView>

namespace vandril::logs {

// Whether a plain-text line reads as more of the record above it (a stack
// frame, the next line of a multi-line warning) rather than as a record of
// its own. It does unless it starts the way a logger starts a record: with a
// date, or with a clock time near the start ("17 Dec 02:13:07 - …",
// "[2024-05-01 12:00:00] …", "Dec 17 02:13:06 host …"). An indented line
// always continues.
[[nodiscard]] bool continuesRecord(QByteArrayView line);

// The level each line of one stream is filtered and coloured with. A plain
// line that states no level of its own and continues the record above it
// takes that record's level, so that a warning's further lines and the stack
// under an "Error: …" line show under the same filter, in the same colour. A
// JSON record is whole on its own: nothing continues it. Lines are given in
// the order they were written; the stream starts over at every notice, and
// whenever the reader starts over on a file.
class RecordLevels {
public:
    // Beyond this many lines a record is no longer taken to go on: one
    // stray level must not colour a whole log of lines that state none.
    static constexpr int maxContinuationLines = 500;

    // The level to show `line` at, given its kind and the level it states.
    [[nodiscard]] LogLevel levelOf(LineKind kind, LogLevel own, QByteArrayView line);
    // Puts `line`, parsed from `bytes`, at the level levelOf gives.
    void place(LogLine& line, QByteArrayView bytes);
    void startOver();

private:
    LogLevel m_level = LogLevel::unknown;
    int m_continued = 0;
};

} // namespace vandril::logs
