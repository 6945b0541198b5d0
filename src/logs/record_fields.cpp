/*
 * Sorts the keys of a JSON record into known ones and extras, and turns numeric level and time
 * values into a log level and an epoch second. A number comes in one of four forms, and each is
 * brought into the signed 64-bit range or answered without a conversion. The header's templates
 * unwrap a field and pass its number here.
 */
#include "logs/record_fields.h"

#include <cmath>

namespace vandril::logs {

namespace detail {

Key classifyKey(std::string_view key)
{
    // Switching on the length leaves at most three comparisons per key. Matches are exact and
    // case-sensitive, so "Level" is an extra.
    switch (key.size()) {
    case 1:
        return key == "v" ? Key::otherKnown : Key::extra;
    case 3:
        if (key == "msg")
            return Key::msg;
        if (key == "err")
            return Key::err;
        return key == "pid" || key == "req" || key == "res" ? Key::otherKnown : Key::extra;
    case 4:
        return key == "time" ? Key::time : Key::extra;
    case 5:
        if (key == "level")
            return Key::level;
        return key == "reqId" ? Key::otherKnown : Key::extra;
    case 8:
        return key == "hostname" ? Key::otherKnown : Key::extra;
    case 12:
        return key == "responseTime" ? Key::otherKnown : Key::extra;
    default:
        return Key::extra;
    }
}

// A double holds 2^63 exactly but not 2^63 - 1, so the upper limit is tested as exclusive. The
// lower limit, -2^63, is itself a valid qint64.
constexpr double twoToThe63 = 9223372036854775808.0;

LogLevel levelFromJsonNumber(const Number& number)
{
    switch (number.kind) {
    case Number::Kind::integer:
        return levelFromNumber(number.integer);
    case Number::Kind::unsignedInteger:
        return LogLevel::fatal;
    case Number::Kind::real: {
        // The fraction goes first, so 30.9 is looked up as 30. The range tests must precede the
        // cast, which is undefined for a double that does not fit.
        const double truncated = std::trunc(number.real);
        if (truncated >= twoToThe63)
            return LogLevel::fatal;
        if (truncated < -twoToThe63)
            return LogLevel::trace;
        return levelFromNumber(static_cast<qint64>(truncated));
    }
    case Number::Kind::big:
        return number.literal.starts_with('-') ? LogLevel::trace : LogLevel::fatal;
    }
    return LogLevel::unknown;
}

std::optional<qint64> secondsFromEpochMilliseconds(const Number& number)
{
    switch (number.kind) {
    case Number::Kind::integer:
        return detail::secondsFromMilliseconds(number.integer);
    case Number::Kind::unsignedInteger:
        // Even the largest unsigned 64-bit value fits a qint64 once divided by 1000.
        return static_cast<qint64>(number.unsignedInteger / 1000);
    case Number::Kind::real: {
        // Floors rather than truncates, so times before 1970 round down as well: -1500.0 gives -2,
        // not -1.
        const double seconds = std::floor(number.real / 1000.0);
        if (seconds >= -twoToThe63 && seconds < twoToThe63)
            return static_cast<qint64>(seconds);
        return std::nullopt;
    }
    case Number::Kind::big:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace detail

bool isKnownKey(QByteArrayView key)
{
    return detail::classifyKey(std::string_view(key.data(), size_t(key.size()))) != detail::Key::extra;
}

} // namespace vandril::logs
