#include "logs/log_parser.h"

#include "logs/json_tree.h"
#include "logs/unicode_text.h"

#include <algorithm>
#include <QStringBuilder>

#include <string>
#include <utility>

namespace vandril::logs {

std::optional<QString> valueText(QByteArrayView json)
{
    const std::optional<detail::ExactJson> value = detail::parseExactJson(json);
    if (!value)
        return std::nullopt;
    std::string out;
    detail::appendValueText<detail::ExactAccess>(out, &*value);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString displayText(const LogLine& line)
{
    const bool hasTime = !line.time().isEmpty();
    if (line.level() == LogLevel::unknown || line.kind() != LineKind::structured)
        return hasTime ? line.time() % QLatin1StringView("  ") % line.message() : line.message();
    QLatin1StringView label;
    switch (line.level()) {
    case LogLevel::trace:
        label = QLatin1StringView("TRACE");
        break;
    case LogLevel::debug:
        label = QLatin1StringView("DEBUG");
        break;
    case LogLevel::info:
        label = QLatin1StringView("INFO ");
        break;
    case LogLevel::warn:
        label = QLatin1StringView("WARN ");
        break;
    case LogLevel::error:
        label = QLatin1StringView("ERROR");
        break;
    case LogLevel::fatal:
    case LogLevel::unknown:
        label = QLatin1StringView("FATAL");
        break;
    }
    if (hasTime)
        return line.time() % QLatin1StringView("  ") % label % QLatin1StringView("  ") % line.message();
    return label % QLatin1StringView("  ") % line.message();
}

QString shownLineText(QString text, qsizetype limit)
{
    text = withVisibleBidiControls(std::move(text));
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(limit, 0);
    if (cut > 0 && QChar::isHighSurrogate(text.at(cut - 1).unicode()) && QChar::isLowSurrogate(text.at(cut).unicode()))
        --cut;
    const QStringView rest = QStringView(text).sliced(cut);
    // A pair is one character; a lone surrogate (shown as U+FFFD) is one too.
    qsizetype left = rest.size();
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i].isLowSurrogate() && rest[i - 1].isHighSurrogate()) {
            --left;
            ++i;
        }
    }
    text.truncate(cut);
    text += QStringView(u" \u2026 (");
    text += QString::number(left);
    text += left == 1 ? QStringView(u" more character)") : QStringView(u" more characters)");
    return text;
}

} // namespace vandril::logs
