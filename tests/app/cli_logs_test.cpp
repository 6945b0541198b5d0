/*
 * Checks the text a log printer writes for given input, filter and colour setting. Each test goes
 * through printed(), which feeds the pieces to a printer on a temporary file and reads the file
 * back. The shared sample holds three JSON records and one plain line, so both kinds of input meet
 * the formatting and the filters.
 */
#include "app/cli_logs.h"

#include <gtest/gtest.h>

#include <cstdio>

using vandril::app::LogPrinter;
using vandril::logs::LogFilter;
using vandril::logs::LogLevel;

namespace {

// Everything a printer writes, as text.
QByteArray printed(const LogFilter& filter, bool colour, const QList<QByteArray>& pieces)
{
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    {
        // Lives in a block of its own so that it is gone before the file is closed.
        LogPrinter printer(filter, colour, out);
        for (const QByteArray& piece : pieces)
            printer.feed(piece);
        printer.finish();
    }
    // Reading starts where writing stopped unless the position is set back, and C requires such a
    // step between writing and reading one stream.
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        text.append(buffer, qsizetype(count));
    std::fclose(out);
    return text;
}

const QByteArray kLog = R"({"level":30,"time":"12:00:01","msg":"server listening"}
{"level":20,"time":"12:00:02","msg":"cache warm"}
{"level":50,"time":"12:00:03","msg":"Upstream TIMEOUT"}
plain text from the runtime
)";

} // namespace

TEST(LogPrinter, PrintsTheDisplayTextOfEveryLine)
{
    EXPECT_EQ(printed({}, false, {kLog}), QByteArray("12:00:01  INFO   server listening\n"
                                                     "12:00:02  DEBUG  cache warm\n"
                                                     "12:00:03  ERROR  Upstream TIMEOUT\n"
                                                     "plain text from the runtime\n"));
}

TEST(LogPrinter, LinesSplitAcrossPiecesAndAnUnfinishedLastLine)
{
    const QByteArray whole = printed({}, false, {kLog + "tail without a line feed"});
    QList<QByteArray> pieces;
    const QByteArray input = kLog + "tail without a line feed";
    // Seven bytes at a time puts cuts inside records, and the result must equal that of a single
    // piece.
    for (qsizetype i = 0; i < input.size(); i += 7)
        pieces.append(input.mid(i, 7));
    EXPECT_EQ(printed({}, false, pieces), whole);
    EXPECT_TRUE(whole.endsWith("tail without a line feed\n"));
}

TEST(LogPrinter, FiltersByLevelAndText)
{
    struct Case {
        LogLevel level;
        const char* grep;
        const char* expected;
    };
    // The plain line has no level and passes even at fatal, but must still match the text. "
    // timeout " finds TIMEOUT, so outer spaces and case do not count. "cache" finds nothing at
    // info because its record is DEBUG.
    const Case cases[] = {
        {LogLevel::warn, "", "12:00:03  ERROR  Upstream TIMEOUT\nplain text from the runtime\n"},
        {LogLevel::trace, "  timeout ", "12:00:03  ERROR  Upstream TIMEOUT\n"},
        {LogLevel::info, "cache", ""},
        {LogLevel::fatal, "runtime", "plain text from the runtime\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grep);
        EXPECT_EQ(printed(LogFilter(c.level, QString::fromUtf8(c.grep)), false, {kLog}), QByteArray(c.expected));
    }
}

TEST(LogPrinter, ColoursByLevelAndDefusesEscapes)
{
    const QByteArray text = printed({}, true,
                                    {R"({"level":50,"time":"12:00:03","msg":"bad\u001b]0;owned\u0007"})"
                                     "\n"
                                     R"({"level":30,"time":"12:00:04","msg":"fine"})"
                                     "\n"});
    // The escape and bell from the message come out as the visible symbols U+241B and U+2407. The
    // only real escapes are the printer's own, around the error line.
    EXPECT_EQ(text, QByteArray("\x1b[31m12:00:03  ERROR  bad\xe2\x90\x9b]0;owned\xe2\x90\x87\x1b[0m\n"
                               "12:00:04  INFO   fine\n"));
}
