#include "logs/log_time.h"

#include "logs/unicode_text.h"

#include <QTextBoundaryFinder>

#include <array>
#include <chrono>
#include <ctime>

namespace vandril::logs {

namespace detail {

namespace {

// Log times arrive in runs within the same second, so the last conversion is
// kept; the local-time lookup is what costs.
struct ClockCache {
    ClockCache() { ::tzset(); }
    qint64 seconds = 0;
    std::array<char, 8> chars{};
    QString text;
    bool valid = false;
};

ClockCache& clockCache()
{
    thread_local ClockCache cache;
    return cache;
}

// Fills the cache for `seconds`; false, with the cache left as it was, when
// the local time of that second cannot be represented.
bool cacheClock(ClockCache& cache, qint64 seconds)
{
    if (cache.valid && cache.seconds == seconds)
        return true;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (static_cast<qint64>(time) != seconds || ::localtime_r(&time, &local) == nullptr)
        return false;
    cache.chars = {
        char('0' + local.tm_hour / 10), char('0' + local.tm_hour % 10), ':',
        char('0' + local.tm_min / 10), char('0' + local.tm_min % 10), ':',
        char('0' + local.tm_sec / 10), char('0' + local.tm_sec % 10),
    };
    cache.text = QString::fromLatin1(cache.chars.data(), qsizetype(cache.chars.size()));
    cache.seconds = seconds;
    cache.valid = true;
    return true;
}

class IsoCursor {
public:
    explicit IsoCursor(QStringView text) : m_text(text) {}

    bool digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_pos >= m_text.size())
                return false;
            const char16_t c = m_text[m_pos].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
            ++m_pos;
        }
        return true;
    }

    bool literal(char16_t expected)
    {
        if (m_pos >= m_text.size() || m_text[m_pos].unicode() != expected)
            return false;
        ++m_pos;
        return true;
    }

    bool atEnd() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// "Z" or "+hh:mm" / "-hh:mm", as seconds east of UTC.
std::optional<int> parseOffset(IsoCursor& cursor)
{
    if (cursor.literal(u'Z'))
        return 0;
    int sign = 0;
    if (cursor.literal(u'+'))
        sign = 1;
    else if (cursor.literal(u'-'))
        sign = -1;
    else
        return std::nullopt;
    int hours = 0, minutes = 0;
    if (!cursor.digits(2, hours) || !cursor.literal(u':') || !cursor.digits(2, minutes) || hours > 23 || minutes > 59)
        return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

} // namespace

QString clockTextForSeconds(qint64 seconds)
{
    ClockCache& cache = clockCache();
    return cacheClock(cache, seconds) ? cache.text : QString();
}

std::optional<std::array<char, 8>> clockCharsForSeconds(qint64 seconds)
{
    ClockCache& cache = clockCache();
    if (!cacheClock(cache, seconds))
        return std::nullopt;
    return cache.chars;
}

std::optional<qint64> parseIsoInstant(QStringView text)
{
    IsoCursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.digits(4, year) || !cursor.literal(u'-') || !cursor.digits(2, month) || !cursor.literal(u'-')
        || !cursor.digits(2, day) || !cursor.literal(u'T') || !cursor.digits(2, hour) || !cursor.literal(u':')
        || !cursor.digits(2, minute) || !cursor.literal(u':') || !cursor.digits(2, second) || !cursor.literal(u'.'))
        return std::nullopt;
    int fractionDigit = 0;
    if (!cursor.digits(1, fractionDigit))
        return std::nullopt;
    while (cursor.digits(1, fractionDigit)) {
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const auto offset = parseOffset(cursor);
    if (!offset || !cursor.atEnd())
        return std::nullopt;
    // The fraction never changes the floored second: offsets are whole minutes.
    const sys_seconds local = sys_days(date) + hours(hour) + minutes(minute) + std::chrono::seconds(second);
    return (local - std::chrono::seconds(*offset)).time_since_epoch().count();
}

qint64 secondsFromMilliseconds(qint64 milliseconds)
{
    using namespace std::chrono;
    return floor<seconds>(std::chrono::milliseconds(milliseconds)).count();
}

} // namespace detail

namespace {

// A "T" splits the time text only when it is a character of its own, not the
// base of a cluster with a following mark.
bool isStandaloneT(const QString& text, qsizetype index)
{
    const bool previousSimple = index == 0 || text.at(index - 1).unicode() < 0x80;
    const bool nextSimple = index + 1 >= text.size() || text.at(index + 1).unicode() < 0x80;
    if (previousSimple && nextSimple)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    if (!finder.isAtBoundary())
        return false;
    finder.setPosition(index + 1);
    return finder.isAtBoundary();
}

} // namespace

QString displayTime(const QString& text)
{
    if (const auto seconds = detail::parseIsoInstant(text)) {
        QString clock = detail::clockTextForSeconds(*seconds);
        if (!clock.isEmpty())
            return clock;
    }
    // Only a text with a "T" is cut: a time without one (a word, a clock
    // time with a blank) is shown whole rather than chopped after eight
    // characters.
    qsizetype end = text.size();
    qsizetype start = 0;
    bool hasSeparator = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i) != u'T' || !isStandaloneT(text, i))
            continue;
        hasSeparator = true;
        if (i + 1 < end) {
            start = i + 1;
            break;
        }
        end = i;
    }
    if (!hasSeparator || end == start)
        return text;
    const QString piece = text.sliced(start, end - start);
    if (const auto length = graphemePrefixLength(piece, 8))
        return piece.first(*length);
    return text;
}

QString clockText(const QDateTime& instant)
{
    return detail::clockTextForSeconds(detail::secondsFromMilliseconds(instant.toMSecsSinceEpoch()));
}

} // namespace vandril::logs
