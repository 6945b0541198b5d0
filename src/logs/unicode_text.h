#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace vandril::logs {

// UTF-8 to text that never fails: every maximal ill-formed subsequence
// becomes one U+FFFD (the Unicode recommended practice), and a leading byte
// order mark is kept as U+FEFF because a log line is shown exactly as written.
[[nodiscard]] QString decodeUtf8(QByteArrayView bytes);

// The bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069). Shown as they are, they reorder the text after them, so
// a logged line could make itself read as something else.
[[nodiscard]] constexpr bool isBidiControl(char16_t unit)
{
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// `text` with every bidirectional control replaced by U+FFFD, as the log
// window and the terminal show them.
[[nodiscard]] QString withVisibleBidiControls(QString text);

// Full Unicode lower-case mapping without locale tailoring: one character
// may become several (U+0130 gives i and U+0307) and a capital sigma at the
// end of a word becomes the final form.
[[nodiscard]] QString fullLowercase(const QString& text);

// The length in UTF-16 code units of the first `count` user-perceived
// characters (extended grapheme clusters) of `text`, or nullopt when it has
// fewer.
[[nodiscard]] std::optional<qsizetype> graphemePrefixLength(const QString& text, int count);

} // namespace vandril::logs
