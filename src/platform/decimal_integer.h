#pragma once

#include <QStringView>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace vandril::platform {

// An optional sign, then ASCII decimal digits only, within the signed 64-bit
// range. Blanks, a lone sign, two signs, other scripts' digits and overflow
// are no number.
[[nodiscard]] inline std::optional<qint64> parseDecimalInteger(std::string_view text)
{
    // from_chars reads a minus but no plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    qint64 value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

[[nodiscard]] inline std::optional<qint64> parseDecimalInteger(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    return parseDecimalInteger(std::string_view(ascii));
}

} // namespace vandril::platform
