#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Clock texts and ISO 8601 instants, for the time column of log records.
namespace vandril::logs {

// A textual "time": a strict ISO 8601 instant with fractional seconds becomes
// the local clock time; otherwise, when the text has a "T", the first eight
// characters (grapheme clusters) of its last non-empty piece between "T"s if
// it has that many; otherwise the text as it is.
[[nodiscard]] QString displayTime(const QString& text);

// "HH:mm:ss" of `instant` on the user's local clock; empty when the local
// time of that instant cannot be represented.
[[nodiscard]] QString clockText(const QDateTime& instant);

namespace detail {

// "HH:mm:ss" of the epoch second on the user's local clock; empty when the
// local time of that second cannot be represented.
[[nodiscard]] QString clockTextForSeconds(qint64 seconds);
// The same clock text as ASCII bytes, for output that never becomes a
// QString.
[[nodiscard]] std::optional<std::array<char, 8>> clockCharsForSeconds(qint64 seconds);

// Seconds since the epoch (floored) of an internet date-time with required
// fractional seconds, e.g. 2024-05-01T12:34:56.789+02:00; nullopt for any
// other text or an impossible date.
[[nodiscard]] std::optional<qint64> parseIsoInstant(QStringView text);

// The floored epoch second of epoch milliseconds.
[[nodiscard]] qint64 secondsFromMilliseconds(qint64 milliseconds);

} // namespace detail

} // namespace vandril::logs
