/*
 * Runs raw log lines through parseLine and appendTerminalLine and compares the exact bytes, colour
 * codes included. A second table checks which characters withVisibleControls replaces.
 */
#include "logs/log_terminal.h"

#include "logs/log_parser.h"

#include <gtest/gtest.h>

using namespace vandril::logs;
using namespace Qt::StringLiterals;

TEST(LogTerminal, ColoursEachLevelAndResetsAfterTheLine)
{
    struct Case {
        const char* line;
        QByteArray shown;
    };
    const Case cases[] = {
        {R"({"level":10,"time":"12:00:00","msg":"m"})", "\x1b[90m12:00:00  TRACE  m\x1b[0m\n"},
        {R"({"level":20,"time":"12:00:00","msg":"m"})", "\x1b[90m12:00:00  DEBUG  m\x1b[0m\n"},
        {R"({"level":30,"time":"12:00:00","msg":"m"})", "12:00:00  INFO   m\n"},
        {R"({"level":40,"time":"12:00:00","msg":"m"})", "\x1b[33m12:00:00  WARN   m\x1b[0m\n"},
        {R"({"level":50,"time":"12:00:00","msg":"m"})", "\x1b[31m12:00:00  ERROR  m\x1b[0m\n"},
        {R"({"level":60,"time":"12:00:00","msg":"m"})", "\x1b[31m12:00:00  FATAL  m\x1b[0m\n"},
        {"plain text", "\x1b[2mplain text\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        IdentifierSource ids;
        // The buffer starts with text in it, so the check also fails if the function clears or
        // overwrites what came before instead of appending.
        QByteArray out = "before\n";
        appendTerminalLine(parseLine(c.line, ids), out);
        EXPECT_EQ(out, "before\n" + c.shown);
    }
}

TEST(LogTerminal, ShowsControlsAsSymbols)
{
    struct Case {
        QString text;
        QString shown;
    };
    // C0 controls become the symbol at U+2400 plus their code: ESC, 0x1b, gives U+241B. DEL, the
    // C1 code and the bidirectional override give U+FFFD. Tab and no-break space stay as they are.
    const Case cases[] = {
        {u"tab\tkept"_s, u"tab\tkept"_s},
        {u"esc\x1b[2J"_s, u"esc\u241b[2J"_s},
        {u"bell\u0007 nul"_s + QChar(u'\0'), u"bell\u2407 nul\u2400"_s},
        {u"del\u007f c1\u009b"_s, u"del\ufffd c1\ufffd"_s},
        {u"no-break\u00a0space"_s, u"no-break\u00a0space"_s},
        {u"override\u202e"_s, u"override\ufffd"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(withVisibleControls(c.text), c.shown);
    }
}
