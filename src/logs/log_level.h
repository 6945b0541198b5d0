#pragma once

#include <QString>

#include <optional>

namespace vandril::logs {

// Severity of one shown line. The raw values are the structured logger's
// numeric levels, so filters compare them directly.
enum class LogLevel : int {
    unknown = 0,
    trace = 10,
    debug = 20,
    info = 30,
    warn = 40,
    error = 50,
    fatal = 60,
};

// The semantic text colours a level is drawn in. They name roles, not RGB
// values, so the view can follow the light or dark appearance; the widget
// library turns them into palette colours.
enum class LogColor {
    tertiaryLabel,
    secondaryLabel,
    label,
    orange,
    red,
};

[[nodiscard]] constexpr int rawValue(LogLevel level) { return static_cast<int>(level); }
// Accepts exactly the seven raw values and nothing else.
[[nodiscard]] std::optional<LogLevel> logLevelFromRawValue(int raw);
// "TRACE" … "FATAL"; empty for unknown.
[[nodiscard]] QString label(LogLevel level);
[[nodiscard]] LogColor color(LogLevel level);
// The nearest of trace … fatal, ties to the lower one; exactly 0 is unknown.
[[nodiscard]] LogLevel levelFromNumber(qint64 number);

} // namespace vandril::logs
