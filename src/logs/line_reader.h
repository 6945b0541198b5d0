#pragma once

#include "logs/log_line.h"

#include <QByteArrayView>

#include <optional>

// For the fuzzer and the parser's own tests: the two JSON readers behind
// parseLine, one at a time, so their verdicts can be compared.
namespace vandril::logs::detail {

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

} // namespace vandril::logs::detail
