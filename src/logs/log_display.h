#pragma once

#include "logs/log_line.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace vandril::logs {

// The text form of one JSON value given as JSON text: strings without quotes,
// numbers in plain decimal, arrays and objects as compact JSON. nullopt when
// `json` is not one JSON value.
[[nodiscard]] std::optional<QString> valueText(QByteArrayView json);

// What the text view draws for a record (time, padded level label and
// message, joined by two spaces), without the trailing line feed.
[[nodiscard]] QString displayText(const LogLine& line);

namespace detail {
// The level label a display text shows, padded to five characters; empty
// for a line that shows none.
[[nodiscard]] QLatin1StringView shownLabel(LogLevel level, LineKind kind);
} // namespace detail

// The longest display text the view lays out for one line. Wrapping a line
// of megabytes takes the text layout minutes on the main thread; the record
// is read whole all the same (its level, time and fields), and the file
// keeps the rest for copying and reports.
inline constexpr qsizetype maxShownLineLength = 64 * 1024;

// What the view lays out for a display text: bidirectional controls made
// visible (withVisibleBidiControls), then, when it has more than `limit`
// UTF-16 units, its first `limit` units (one fewer rather than half a
// surrogate pair) followed by " \u2026 (N more characters)", N counting the
// characters left out.
[[nodiscard]] QString shownLineText(QString text, qsizetype limit = maxShownLineLength);

} // namespace vandril::logs
