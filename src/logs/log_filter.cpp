/*
 * Decides which log lines are shown, by level and search text. The constructor prepares both once,
 * as a number and a lower-cased needle, so a match needs just an integer comparison and a
 * substring search.
 */
#include "logs/log_filter.h"

#include "logs/unicode_text.h"

namespace vandril::logs {

LogFilter::LogFilter(LogLevel minimumLevel, const QString& searchText)
    : m_minimum(rawValue(minimumLevel))
{
    qsizetype first = 0;
    qsizetype last = searchText.size();
    while (first < last && (searchText.at(first) == u' ' || searchText.at(first) == u'\t'))
        ++first;
    while (last > first && (searchText.at(last - 1) == u' ' || searchText.at(last - 1) == u'\t'))
        --last;
    // The needle goes through the same lower-casing as the line's rawLower; a different one here
    // would make some matches fail.
    m_needle = fullLowercase(searchText.sliced(first, last - first));
}

// A minimum of 0 or 10 hides nothing, since matchesLevel compares an unknown level as 10.
bool LogFilter::isEmpty() const
{
    return m_needle.isEmpty() && m_minimum <= rawValue(LogLevel::trace);
}

bool LogFilter::matchesLevel(LogLevel level) const
{
    // A line that states no level shows only when every level does.
    return (level == LogLevel::unknown ? rawValue(LogLevel::trace) : rawValue(level)) >= m_minimum;
}

bool LogFilter::matches(const LogLine& line) const
{
    // The viewer's own notices pass any level.
    if (line.kind() != LineKind::notice && !matchesLevel(line.level()))
        return false;
    return m_needle.isEmpty() || line.rawLower().contains(m_needle);
}

QList<LogLine> filteredLines(const QList<LogLine>& lines, const LogFilter& filter)
{
    if (filter.isEmpty())
        return lines;
    QList<LogLine> result;
    for (const LogLine& line : lines) {
        if (filter.matches(line))
            result.append(line);
    }
    return result;
}

} // namespace vandril::logs
