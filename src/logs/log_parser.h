#pragma once

#include "logs/log_display.h"
#include "logs/log_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <limits>
#include <optional>

namespace vandril::logs {

// One raw line (without its line feed) as a record. Draws exactly one
// identifier whatever the bytes hold. Main thread only: the JSON reader and
// the clock cache are shared. The record is read from all of `bytes`, but
// keeps at most the first `keep` bytes of its message, its time and its raw
// text; a message cut so ends in truncatedMarker(), and so does one whose
// bytes are `truncated`: only the start of a longer line (LineSplitter's
// cap). The marker shows the cut wherever the line is shown.
[[nodiscard]] LogLine parseLine(QByteArrayView bytes, IdentifierSource& ids, bool truncated = false,
                                qsizetype keep = std::numeric_limits<qsizetype>::max());

// " \u2026 (truncated)", in the reader's language.
[[nodiscard]] QString truncatedMarker();

// What the log window keeps of a line (parseLine's `keep`): a little under
// the view's display cut, so that a cut record, its marker included, is
// shown whole and the view's own cut never hides the marker. Five thousand
// lines of it are the most the window holds.
inline constexpr qsizetype maxKeptLineBytes = maxShownLineLength - 64;

// What appendDisplayText made its text from.
struct DisplayedLine {
    LogLevel level = LogLevel::unknown;
    LineKind kind = LineKind::plain;
};

// For the command line, which writes bytes: displayText(parseLine(bytes)) in
// UTF-8, appended to `out` without making the record (no identifier is
// drawn, nothing is lower-cased), and the record's level and kind. nullopt,
// with nothing appended, for a line that needs the record made: one that is
// not valid UTF-8 or that only the exact reader takes.
[[nodiscard]] std::optional<DisplayedLine> appendDisplayText(QByteArrayView bytes, QByteArray& out);

// For the fuzzer and the parser's own tests: the two JSON readers behind
// parseLine, one at a time, so their verdicts can be compared.
namespace detail {

enum class JsonEngine { simd, exact };

struct EngineVerdict {
    // The record when the engine reads `bytes` as a JSON object.
    std::optional<LogLine> line;
    // The fast reader's error code (0 when it accepted the document).
    int simdError = 0;
};

[[nodiscard]] EngineVerdict readJsonLineWith(JsonEngine engine, QByteArrayView bytes, quint64 id);

// The error codes of the fast reader on which the exact reader may still
// accept a line: numbers beyond 64 bits or the double range, and nesting
// limits.
[[nodiscard]] bool isFallbackError(int simdError);

} // namespace detail

} // namespace vandril::logs
