/*
 * Pins down how a level is read from a line that is not JSON, and what the filter then does with
 * it. plainTextLevel() is run over a table of accepted and refused spellings and at the edge of
 * the window it reads. parseLine() then shows that the level found reaches the LogLine while the
 * text stays as written. The filter test uses lines parsed the same way and compares their levels
 * with each minimum in turn.
 */
#include "logs/plain_level.h"

#include "logs/log_display.h"
#include "logs/log_filter.h"
#include "logs/log_parser.h"

#include <gtest/gtest.h>

using namespace vandril::logs;
using namespace Qt::StringLiterals;

namespace {

TEST(PlainTextLevel, RecognisesTheCommonWaysOfStatingALevel)
{
    struct Case {
        const char* line;
        LogLevel level;
    };
    // Many refused lines are a near miss of an accepted one. "Error: listen" counts because the
    // level is the first word and has the colon; in "Retrying: error count 3" another word has it.
    // "[alert]" is fatal in brackets, but a bare "ALERT" is no level, so the bracketed form
    // accepts words the bare form does not.
    const Case cases[] = {
        // Bracketed, any case, anywhere near the start.
        {"17 Dec 02:13:06 - [info] Started flows", LogLevel::info},
        {"17 Dec 02:13:06 - [error] [function:f1] TypeError", LogLevel::error},
        {"[WARN] disk almost full", LogLevel::warn},
        {"[Warning] deprecated option", LogLevel::warn},
        {"[debug] cache miss", LogLevel::debug},
        {"[trace] enter", LogLevel::trace},
        {"[FATAL] cannot continue", LogLevel::fatal},
        {"[crit] out of memory", LogLevel::fatal},
        {"[alert] raid degraded", LogLevel::fatal},
        {"[notice] reloaded", LogLevel::info},
        // Upper-case words standing alone.
        {"2026-12-17 02:13:06,123 ERROR [main] boom", LogLevel::error},
        {"2026-12-17 02:13:06 WARN  slow query", LogLevel::warn},
        {"2026-12-17T02:13:06Z INFO listening", LogLevel::info},
        {"WARNING: low disk", LogLevel::warn},
        {"E: ERR something", LogLevel::error},
        {"DEBUG cache", LogLevel::debug},
        {"CRITICAL database gone", LogLevel::fatal},
        // logfmt fields.
        {"time=2026-12-17T02:13:06Z level=warn msg=\"slow\"", LogLevel::warn},
        {"ts=1 lvl=error msg=x", LogLevel::error},
        {"severity=\"info\" msg=x", LogLevel::info},
        {"LEVEL=Debug x", LogLevel::debug},
        // The journal's priority prefix.
        {"<0>panic", LogLevel::fatal},
        {"<2>critical", LogLevel::fatal},
        {"<3>failed", LogLevel::error},
        {"<4>careful", LogLevel::warn},
        {"<5>notice", LogLevel::info},
        {"<6>started", LogLevel::info},
        {"<7>detail", LogLevel::debug},
        // The first word followed by a colon, any case.
        {"Error: listen EADDRINUSE: address already in use :::8080", LogLevel::error},
        {"  warning: something", LogLevel::warn},
        {"fatal: not a repository", LogLevel::fatal},
        // The first match wins.
        {"[info] got ERROR from upstream", LogLevel::info},
        // Not levels.
        {"", LogLevel::unknown},
        {"plain text from the runtime", LogLevel::unknown},
        {"an error occurred while warning the user", LogLevel::unknown},
        {"Retrying: error count 3", LogLevel::unknown},
        {"ERRORS 3", LogLevel::unknown},
        {"HTTP_ERROR raised", LogLevel::unknown},
        {"ERROR1 code", LogLevel::unknown},
        {"ALERT sent to user", LogLevel::unknown},
        {"Info", LogLevel::unknown},
        {"<8>not a priority", LogLevel::unknown},
        {"x<3>late prefix", LogLevel::unknown},
        {"[errors] 3", LogLevel::unknown},
        {"mylevel=warn", LogLevel::unknown},
        {"level=warnings", LogLevel::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(plainTextLevel(QByteArrayView(c.line)), c.level);
    }
}

TEST(PlainTextLevel, ReadsOnlyTheStartOfTheLine)
{
    // The level word ends exactly at the window's last byte.
    const QByteArray padding(plainLevelWindow - 6, 'x');
    // The padding leaves 6 bytes of the window, just the length of a space and "ERROR".
    EXPECT_EQ(plainTextLevel(QByteArray(padding + " ERROR")), LogLevel::error);
    // The window still ends after "ERROR", but the S behind it makes this another word, so the end
    // of the window must not pass for the end of a word.
    EXPECT_EQ(plainTextLevel(QByteArray(padding + " ERRORS")), LogLevel::unknown) << "a word cut by the window";
    // One more space pushes the word along, and only "ERRO" is left inside the window.
    EXPECT_EQ(plainTextLevel(QByteArray(padding + "  ERROR")), LogLevel::unknown);
    EXPECT_EQ(plainTextLevel(QByteArray(QByteArray(1 << 20, 'a') + " ERROR")), LogLevel::unknown);
}

TEST(PlainTextLevel, GivesPlainLinesTheirLevelWithoutALabel)
{
    IdentifierSource ids;
    const LogLine warning = parseLine("12 Dec 10:00:00 - [warn] careful", ids);
    EXPECT_EQ(warning.level(), LogLevel::warn);
    EXPECT_EQ(warning.kind(), LineKind::plain);
    EXPECT_EQ(displayText(warning), u"12 Dec 10:00:00 - [warn] careful"_s);
    // The same level and message as JSON: the text shown gains a "WARN" label, since the message
    // alone would not state the level. The plain line above already does.
    const LogLine structured = parseLine(R"({"level":40,"msg":"careful"})", ids);
    EXPECT_EQ(structured.kind(), LineKind::structured);
    EXPECT_EQ(displayText(structured), u"WARN   careful"_s);
}

TEST(LogFilter, HidesLinesWithoutALevelUnlessEveryLevelShows)
{
    IdentifierSource ids;
    const LogLine plain = parseLine("plain text", ids);
    const LogLine info = parseLine("[info] started", ids);
    const LogLine error = parseLine("ERROR failed", ids);
    // Made by hand with the same unknown level as the plain line. From the debug minimum on the
    // plain line is hidden and this one is not, so it is the notice kind that keeps it in view.
    const LogLine notice(ids.draw(), {}, LogLevel::unknown, u"\u2014 Logs cleared. \u2014"_s, u"Logs cleared."_s,
                         u"logs cleared."_s, LineKind::notice);
    struct Case {
        LogLevel minimum;
        bool plain, info, error, notice;
    };
    // The minimum itself passes: at error, the error line shows and the info line does not. Trace
    // still shows the line without a level, because as the lowest level it hides nothing; debug is
    // the first minimum to drop it.
    const Case cases[] = {
        {LogLevel::unknown, true, true, true, true},
        {LogLevel::trace, true, true, true, true},
        {LogLevel::debug, false, true, true, true},
        {LogLevel::info, false, true, true, true},
        {LogLevel::warn, false, false, true, true},
        {LogLevel::error, false, false, true, true},
        {LogLevel::fatal, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.minimum));
        const LogFilter filter(c.minimum, QString());
        EXPECT_EQ(filter.matches(plain), c.plain);
        EXPECT_EQ(filter.matches(info), c.info);
        EXPECT_EQ(filter.matches(error), c.error);
        EXPECT_EQ(filter.matches(notice), c.notice);
    }
}

} // namespace
