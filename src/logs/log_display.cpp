/*
 * Builds the strings a record is shown as. displayText joins a record's time, level label and
 * message, and shownLineText prepares such a text for layout by making bidirectional controls
 * visible and cutting it at a limit. valueText works apart from these two: it parses one JSON
 * value and formats it as text. The functions share no state, so they can be called in any order.
 */
#include "logs/log_display.h"

#include "logs/json_tree.h"
#include "logs/unicode_text.h"

#include <QCoreApplication>
#include <QStringBuilder>

#include <algorithm>
#include <string>
#include <utility>

namespace vandril::logs {

std::optional<QString> valueText(QByteArrayView json)
{
    // The exact reader keeps a number's literal, so an integer beyond 64 bits reaches the
    // formatter with its digits intact.
    const std::optional<detail::ExactJson> value = detail::parseExactJson(json);
    if (!value)
        return std::nullopt;
    std::string out;
    detail::appendValueText<detail::ExactAccess>(out, &*value);
    // The length is passed because a JSON string may hold an escaped NUL, which would otherwise
    // end the text early.
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

namespace detail {

QLatin1StringView shownLabel(LogLevel level, LineKind kind)
{
    // displayText takes an empty label as none and leaves out its separator too.
    if (kind != LineKind::structured)
        return {};
    switch (level) {
    case LogLevel::unknown:
        return {};
    case LogLevel::trace:
        return QLatin1StringView("TRACE");
    case LogLevel::debug:
        return QLatin1StringView("DEBUG");
    case LogLevel::info:
        return QLatin1StringView("INFO ");
    case LogLevel::warn:
        return QLatin1StringView("WARN ");
    case LogLevel::error:
        return QLatin1StringView("ERROR");
    case LogLevel::fatal:
        return QLatin1StringView("FATAL");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new level is not handled.
    return {};
}

} // namespace detail

QString displayText(const LogLine& line)
{
    const bool hasTime = !line.time().isEmpty();
    const QLatin1StringView label = detail::shownLabel(line.level(), line.kind());
    if (label.isEmpty())
        return hasTime ? line.time() % QLatin1StringView("  ") % line.message() : line.message();
    if (hasTime)
        return line.time() % QLatin1StringView("  ") % label % QLatin1StringView("  ") % line.message();
    // The label's padding adds to the separator: "WARN " and "disk full" give three spaces between
    // the words, which lines the message up with one after "ERROR".
    return label % QLatin1StringView("  ") % line.message();
}

QString shownLineText(QString text, qsizetype limit)
{
    // Runs before the length test, so the limit applies to the text as it will be laid out.
    text = withVisibleBidiControls(std::move(text));
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(limit, 0);
    // Here the text is longer than the limit, so with a positive cut both positions exist. With
    // limit 5 and a pair at units 4 and 5, the cut moves back to 4 and the whole pair is left out.
    if (cut > 0 && QChar::isHighSurrogate(text.at(cut - 1).unicode()) && QChar::isLowSurrogate(text.at(cut).unicode()))
        --cut;
    const QStringView rest = QStringView(text).sliced(cut);
    // A pair is one character; a lone surrogate (shown as U+FFFD) is one too.
    qsizetype left = rest.size();
    // Starts from the unit count and takes one off per pair, stepping past it: a pair followed by
    // "a" is 3 units and counts as 2 characters.
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i].isLowSurrogate() && rest[i - 1].isHighSurrogate()) {
            --left;
            ++i;
        }
    }
    text.truncate(cut);
    // Two texts rather than one plural: without a translation loaded, Qt
    // would print "%n more characters" for one character too.
    text += left == 1 ? QCoreApplication::translate("LogText", " \u2026 (1 more character)")
                      : QCoreApplication::translate("LogText", " \u2026 (%n more characters)", nullptr, int(left));
    return text;
}

} // namespace vandril::logs
