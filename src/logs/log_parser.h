#pragma once

#include "logs/log_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace vandril::logs {

// The counter line identifiers are drawn from. The tailer owns one; every
// parsed line and every notice takes the next value.
class IdentifierSource {
public:
    IdentifierSource() = default;
    explicit IdentifierSource(quint64 next) : m_next(next) {}

    [[nodiscard]] quint64 draw() { return m_next++; }
    [[nodiscard]] quint64 peek() const { return m_next; }

private:
    quint64 m_next = 0;
};

// One raw line (without its line feed) as a record. Draws exactly one
// identifier whatever the bytes hold. Main thread only: the JSON reader and
// the clock cache are shared. `truncated`: the bytes are only the start of a
// longer line (LineSplitter's cap); its message then ends in truncatedMarker,
// so that the cut is seen wherever the line is shown.
[[nodiscard]] LogLine parseLine(QByteArrayView bytes, IdentifierSource& ids, bool truncated = false);

inline constexpr QStringView truncatedMarker = u" \u2026 (truncated)";

// The nearest of trace … fatal, ties to the lower one; exactly 0 is unknown.
[[nodiscard]] LogLevel levelFromNumber(qint64 number);

// A textual "time": a strict ISO 8601 instant with fractional seconds becomes
// the local clock time; otherwise, when the text has a "T", the first eight
// characters (grapheme clusters) of its last non-empty piece between "T"s if
// it has that many; otherwise the text as it is.
[[nodiscard]] QString displayTime(const QString& text);

// The text form of one JSON value given as JSON text: strings without quotes,
// numbers in plain decimal, arrays and objects as compact JSON. nullopt when
// `json` is not one JSON value.
[[nodiscard]] std::optional<QString> valueText(QByteArrayView json);

// What the text view draws for a record (time, padded level label and
// message, joined by two spaces), without the trailing line feed.
[[nodiscard]] QString displayText(const LogLine& line);

// For the command line, which writes bytes: displayText(parseLine(bytes)) in
// UTF-8, appended to `out` without making the record (no identifier is
// drawn, nothing is lower-cased), and the record's level. nullopt, with
// nothing appended, for a line that needs the record made: one that is not
// valid UTF-8 or that only the exact reader takes.
[[nodiscard]] std::optional<LogLevel> appendDisplayText(QByteArrayView bytes, QByteArray& out);

namespace detail {
// The level label a display text shows, padded to five characters; empty
// for a line that shows none.
[[nodiscard]] QLatin1StringView shownLabel(LogLevel level, LineKind kind);
} // namespace detail

// The longest display text the view lays out for one line. Wrapping a line
// of megabytes takes the text layout minutes on the main thread; the record
// itself keeps its full text for filtering, copying from the file and reports.
inline constexpr qsizetype maxShownLineLength = 64 * 1024;

// What the view lays out for a display text: bidirectional controls made
// visible (withVisibleBidiControls), then, when it has more than `limit`
// UTF-16 units, its first `limit` units (one fewer rather than half a
// surrogate pair) followed by " \u2026 (N more characters)", N counting the
// characters left out.
[[nodiscard]] QString shownLineText(QString text, qsizetype limit = maxShownLineLength);

// "HH:mm:ss" of `instant` on the user's local clock; empty when the local
// time of that instant cannot be represented.
[[nodiscard]] QString clockText(const QDateTime& instant);

// The keys a JSON line shows through time, level and message, and which
// therefore never appear among its extra fields.
[[nodiscard]] bool isKnownKey(QByteArrayView key);

} // namespace vandril::logs
