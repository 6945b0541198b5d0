#pragma once

#include "logs/log_level.h"

#include <QByteArrayView>

namespace vandril::logs {

// The level a plain-text line states in one of the common ways servers and
// their libraries write it, or unknown. Only the start of the line is read
// (plainLevelWindow bytes), where loggers put it; a word that merely appears
// in a message further on does not count. Recognised, first one wins:
// - a syslog priority prefix "<0>" … "<7>" as written for the journal;
// - a bracketed level, any case: "[error]", "[WARN]", "[Info]";
// - a logfmt field: level=warn, lvl=error, severity="info";
// - an upper-case word standing alone: ERROR, WARN, WARNING, INFO …;
// - the first word followed by a colon, any case: "Error: listen EADDRINUSE".
[[nodiscard]] LogLevel plainTextLevel(QByteArrayView line);

inline constexpr qsizetype plainLevelWindow = 160;

} // namespace vandril::logs
