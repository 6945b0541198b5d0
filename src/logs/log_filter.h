#pragma once

#include "logs/log_line.h"

#include <QList>
#include <QString>

namespace vandril::logs {

// The viewer's level and text filters as one value, shared by the log window
// and the command line so both show the same lines for the same choice.
class LogFilter {
public:
    LogFilter() = default;
    // `searchText` is trimmed of spaces and tabs and matched without regard
    // to case; an empty text matches every line.
    LogFilter(LogLevel minimumLevel, const QString& searchText);

    // A line of unknown level passes only the lowest minimum ("All
    // levels"): a filter for warnings promises warnings. Notices always pass.
    [[nodiscard]] bool matches(const LogLine& line) const;
    // The level test alone, for a line of the log (not a notice).
    [[nodiscard]] bool matchesLevel(LogLevel level) const;
    // True when every line passes.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool searchesText() const { return !m_needle.isEmpty(); }

private:
    int m_minimum = rawValue(LogLevel::trace);
    QString m_needle;
};

// The lines of `lines` that pass `filter`, in their order.
[[nodiscard]] QList<LogLine> filteredLines(const QList<LogLine>& lines, const LogFilter& filter);

} // namespace vandril::logs
