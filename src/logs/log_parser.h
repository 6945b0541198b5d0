#pragma once

#include "logs/log_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace vandril::logs {

// One raw line (without its line feed) as a record. Draws exactly one
// identifier whatever the bytes hold. Main thread only: the JSON reader and
// the clock cache are shared. `truncated`: the bytes are only the start of a
// longer line (LineSplitter's cap); its message then ends in truncatedMarker,
// so that the cut is seen wherever the line is shown.
[[nodiscard]] LogLine parseLine(QByteArrayView bytes, IdentifierSource& ids, bool truncated = false);

inline constexpr QStringView truncatedMarker = u" \u2026 (truncated)";

// For the command line, which writes bytes: displayText(parseLine(bytes)) in
// UTF-8, appended to `out` without making the record (no identifier is
// drawn, nothing is lower-cased), and the record's level. nullopt, with
// nothing appended, for a line that needs the record made: one that is not
// valid UTF-8 or that only the exact reader takes.
[[nodiscard]] std::optional<LogLevel> appendDisplayText(QByteArrayView bytes, QByteArray& out);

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
