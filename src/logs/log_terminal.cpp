/*
 * Turns log records into terminal lines, replacing control characters in the text so that the
 * escape sequences written are the colour codes added here.
 */
#include "logs/log_terminal.h"

#include "logs/log_display.h"
#include "logs/unicode_text.h"

#include <utility>

namespace vandril::logs {

QByteArrayView ansiColour(LogColor role)
{
    switch (role) {
    case LogColor::tertiaryLabel:
        return "\x1b[2m";
    case LogColor::secondaryLabel:
        return "\x1b[90m";
    case LogColor::label:
        return {};
    case LogColor::orange:
        return "\x1b[33m";
    case LogColor::red:
        return "\x1b[31m";
    }
    return {};
}

QString withVisibleControls(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Each swap is one code unit for another, so the length stays the same: escape, 0x1b,
        // becomes 0x241b.
        if (u < 0x20 && u != u'\t')
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QChar(char16_t(0xfffd));
    }
    return withVisibleBidiControls(std::move(text));
}

void appendTerminalLine(const LogLine& line, QByteArray& out)
{
    const QByteArrayView colour = ansiColour(color(line.level()));
    out += colour;
    out += withVisibleControls(displayText(line)).toUtf8();
    // Without a colour there is nothing to undo, so lines in the terminal's own colour carry no
    // reset.
    if (!colour.isEmpty())
        out += "\x1b[0m";
    out += '\n';
}

} // namespace vandril::logs
