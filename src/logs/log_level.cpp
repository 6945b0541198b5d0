/*
 * Turns numbers into log levels, and levels into their label and colour. logLevelFromRawValue()
 * takes exact values only, while levelFromNumber() sorts any number into a band: 35 is refused by
 * the first and is info to the second.
 */
#include "logs/log_level.h"

namespace vandril::logs {

std::optional<LogLevel> logLevelFromRawValue(int raw)
{
    switch (raw) {
    case 0:
    case 10:
    case 20:
    case 30:
    case 40:
    case 50:
    case 60:
        // The cases above are exactly the enumerators' values, so a new level needs its case here
        // too.
        return static_cast<LogLevel>(raw);
    default:
        return std::nullopt;
    }
}

QString label(LogLevel level)
{
    switch (level) {
    case LogLevel::unknown:
        return {};
    case LogLevel::trace:
        return QStringLiteral("TRACE");
    case LogLevel::debug:
        return QStringLiteral("DEBUG");
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::warn:
        return QStringLiteral("WARN");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    case LogLevel::fatal:
        return QStringLiteral("FATAL");
    }
    return {};
}

LogColor color(LogLevel level)
{
    switch (level) {
    case LogLevel::unknown:
        return LogColor::tertiaryLabel;
    case LogLevel::trace:
    case LogLevel::debug:
        return LogColor::secondaryLabel;
    case LogLevel::info:
        return LogColor::label;
    case LogLevel::warn:
        return LogColor::orange;
    case LogLevel::error:
    case LogLevel::fatal:
        return LogColor::red;
    }
    return LogColor::tertiaryLabel;
}

LogLevel levelFromNumber(qint64 number)
{
    // Must come before the next test, which would make 0 a trace; negative numbers do end up
    // there.
    if (number == 0)
        return LogLevel::unknown;
    // Each bound is the midpoint between two levels: 15 is still trace, 16 is debug.
    if (number <= 15)
        return LogLevel::trace;
    if (number <= 25)
        return LogLevel::debug;
    if (number <= 35)
        return LogLevel::info;
    if (number <= 45)
        return LogLevel::warn;
    if (number <= 55)
        return LogLevel::error;
    return LogLevel::fatal;
}

} // namespace vandril::logs
