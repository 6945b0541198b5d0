#pragma once

#include "logs/json_tree.h"
#include "logs/log_level.h"
#include "logs/log_time.h"
#include "platform/decimal_integer.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string_view>

// What a record's fields mean, whichever JSON reader read the line: which
// keys the display knows, and the level and time they hold.
namespace vandril::logs {

// The keys a JSON line shows through time, level and message, and which
// therefore never appear among its extra fields.
[[nodiscard]] bool isKnownKey(QByteArrayView key);

namespace detail {

enum class Key { level, time, msg, err, otherKnown, extra };

[[nodiscard]] Key classifyKey(std::string_view key);

// Beyond the signed 64-bit range the nearest level is plain from the sign.
[[nodiscard]] LogLevel levelFromJsonNumber(const Number& number);

// Epoch milliseconds to the floored epoch second, when it has one.
[[nodiscard]] std::optional<qint64> secondsFromEpochMilliseconds(const Number& number);

// A number, or a string holding a decimal integer.
template <typename Access>
[[nodiscard]] LogLevel recordLevel(const std::optional<typename Access::Handle>& level)
{
    if (!level)
        return LogLevel::unknown;
    switch (Access::kind(*level)) {
    case JsonKind::number:
        return levelFromJsonNumber(Access::number(*level));
    case JsonKind::string:
        if (const auto parsed = platform::parseDecimalInteger(Access::string(*level)))
            return levelFromNumber(*parsed);
        return LogLevel::unknown;
    default:
        return LogLevel::unknown;
    }
}

// A text as displayTime shows it, or epoch milliseconds on the local clock.
template <typename Access>
[[nodiscard]] QString recordTime(const std::optional<typename Access::Handle>& time)
{
    if (!time)
        return {};
    switch (Access::kind(*time)) {
    case JsonKind::string: {
        const std::string_view text = Access::string(*time);
        return displayTime(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case JsonKind::number:
        if (const auto seconds = secondsFromEpochMilliseconds(Access::number(*time)))
            return detail::clockTextForSeconds(*seconds);
        return {};
    default:
        return {};
    }
}

} // namespace detail

} // namespace vandril::logs
