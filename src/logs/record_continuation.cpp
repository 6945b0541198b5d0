/*
 * Tells plain-text lines that open a record from those that carry one on, and lets the latter take
 * the record's level. The text test is stateless and reads only how a line begins. The level
 * tracker adds the state: the level now in force and how many lines have inherited it. Every
 * answer it gives depends on the lines passed in before.
 */
#include "logs/record_continuation.h"

#include <array>
#include <string_view>

namespace vandril::logs {

namespace {

// Where a record's time stands, if it has one.
constexpr size_t kHeadWindow = 32;

constexpr std::array<std::string_view, 19> kDateWords{
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct",
    "nov", "dec", "mon", "tue", "wed", "thu", "fri", "sat", "sun",
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// "12:34", as in every clock time.
bool hasClock(std::string_view head)
{
    // The bound keeps all four reads inside the text and, being a sum, cannot wrap when fewer than
    // four characters are there. One digit before the colon is enough, so "9:05" matches too.
    for (size_t i = 0; i + 3 < head.size(); ++i) {
        if (isDigit(head[i]) && head[i + 1] == ':' && isDigit(head[i + 2]) && isDigit(head[i + 3]))
            return true;
    }
    return false;
}

// "2024-05-01", "2024/05/01".
bool startsWithDate(std::string_view text)
{
    // Ten characters cover every index read below. Only the shape counts: "2024-99-99" passes,
    // "2024-05/01" does not.
    if (text.size() < 10)
        return false;
    const char separator = text[4];
    if ((separator != '-' && separator != '/') || text[7] != separator)
        return false;
    constexpr std::array<size_t, 8> digits{0, 1, 2, 3, 5, 6, 8, 9};
    for (const size_t i : digits) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

// A month or a weekday, as a name ("Dec", "December", "Mon").
bool startsWithDateWord(std::string_view text)
{
    size_t end = 0;
    while (end < text.size() && isLetter(text[end]))
        ++end;
    if (end < 3)
        return false;
    // Only the first three letters are compared, so "Market" passes as "mar"; the caller therefore
    // also asks for a clock time.
    for (const std::string_view word : kDateWords) {
        if (lower(text[0]) == word[0] && lower(text[1]) == word[1] && lower(text[2]) == word[2])
            return true;
    }
    return false;
}

} // namespace

bool continuesRecord(QByteArrayView bytes)
{
    std::string_view line(bytes.data(), size_t(bytes.size()));
    if (line.empty() || line.front() == ' ' || line.front() == '\t')
        return true;
    // A lone "[" leaves the line empty here, hence the second emptiness check below.
    if (line.front() == '[' || line.front() == '(')
        line.remove_prefix(1);
    if (startsWithDate(line))
        return false;
    // "17 Dec 02:13:07 - up" leads with a digit and has a clock within the window, so it opens a
    // record. "3 retries left" has no clock and continues.
    const bool timeMayLead = !line.empty() && (isDigit(line.front()) || startsWithDateWord(line));
    return !(timeMayLead && hasClock(line.substr(0, kHeadWindow)));
}

LogLevel RecordLevels::levelOf(LineKind kind, LogLevel own, QByteArrayView line)
{
    // A line that is not plain stores unknown, so a plain line after it has nothing to inherit.
    if (kind != LineKind::plain || own != LogLevel::unknown) {
        m_level = kind == LineKind::plain ? own : LogLevel::unknown;
        m_continued = 0;
        return own;
    }
    // Starting over drops the held level as well as the count, so later lines stay unknown until
    // one states a level.
    if (m_level == LogLevel::unknown || m_continued >= maxContinuationLines || !continuesRecord(line)) {
        startOver();
        return LogLevel::unknown;
    }
    ++m_continued;
    return m_level;
}

void RecordLevels::place(LogLine& line, QByteArrayView bytes)
{
    const LogLevel level = levelOf(line.kind(), line.level(), bytes);
    if (level != line.level())
        line = LogLine(line.id(), line.time(), level, line.message(), line.raw(), line.rawLower(), line.kind());
}

void RecordLevels::startOver()
{
    m_level = LogLevel::unknown;
    m_continued = 0;
}

} // namespace vandril::logs
