/*
 * Checks what parseLine() keeps of a long record: the level is read from the whole of it, while
 * the message and the raw text are each cut to a limit, and a cut message ends in a marker. Short
 * lines with small limits cover the ways a cut can fall. A large record from the fixtures then
 * goes through parseLine() and appendDisplayText() with no limit given, and both must arrive at
 * the same text.
 */
#include "log_fixtures.h"
#include "logs/log_display.h"
#include "logs/log_parser.h"

#include <gtest/gtest.h>

using namespace vandril::logs;
using namespace Qt::StringLiterals;

TEST(LongLines, ARecordIsReadWholeAndKeepsOnlyWhatItIsAskedTo)
{
    const QString marker = truncatedMarker();
    struct Case {
        const char* name;
        QByteArray bytes;
        // Tells parseLine() that the bytes are already only the start of a line.
        bool truncated;
        // Counted in bytes: with 10, nine letters and half of a two-byte character would fit, so
        // the nine letters stay.
        qsizetype keep;
        LogLevel level;
        QString message;
        QString raw;
    };
    const Case cases[] = {
        {"plain", "abcdefghijklmnop", false, 10, LogLevel::unknown, u"abcdefghij"_s + marker, u"abcdefghij"_s},
        {"plain, kept whole", "abcdefghij", false, 10, LogLevel::unknown, u"abcdefghij"_s, u"abcdefghij"_s},
        // A character the cut falls in is left out whole.
        {"plain, cut inside a character", "aaaaaaaaa\xC3\xA9zz", false, 10, LogLevel::unknown, u"aaaaaaaaa"_s + marker,
         u"aaaaaaaaa"_s},
        // The level is read from the whole line, here from the start anyway.
        {"plain with a level", "[warn] and then a long tail", false, 8, LogLevel::warn, u"[warn] a"_s + marker,
         u"[warn] a"_s},
        {"JSON, its message cut", R"({"level":40,"msg":"0123456789abcdef"})", false, 10, LogLevel::warn,
         u"0123456789"_s + marker, u"{\"level\":4"_s},
        // Read past the cut: its level comes after it.
        {"JSON, its level past the cut", R"({"msg":"short","req":{"id":"0123456789"},"level":50})", false, 20,
         LogLevel::error, u"short"_s, u"{\"msg\":\"short\",\"req\""_s},
        {"JSON without a message", R"({"level":30,"pid":1234567890123})", false, 10, LogLevel::info,
         u"{\"level\":3"_s + marker, u"{\"level\":3"_s},
        // One marker, whichever cut made it.
        {"the start of a line, cut again", "abcdefghijklmnop", true, 4, LogLevel::unknown, u"abcd"_s + marker,
         u"abcd"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 3, so the id check shows that the line drew its number from this source.
        IdentifierSource ids(3);
        const LogLine line = parseLine(c.bytes, ids, c.truncated, c.keep);
        EXPECT_EQ(line.id(), 3u);
        EXPECT_EQ(line.level(), c.level);
        EXPECT_EQ(line.message(), c.message);
        EXPECT_EQ(line.raw(), c.raw);
        EXPECT_EQ(line.rawLower(), c.raw.toLower());
    }
}

TEST(LongLines, TheCommandLineShowsAHundredKilobyteRecordWhole)
{
    const QByteArray record = vandril::test::longStackRecord();
    IdentifierSource ids;
    const LogLine line = parseLine(record, ids);
    EXPECT_EQ(line.message(), QString::fromUtf8(vandril::test::longStackMessage()));
    QByteArray shown;
    const std::optional<DisplayedLine> displayed = appendDisplayText(record, shown);
    ASSERT_TRUE(displayed.has_value());
    EXPECT_EQ(displayed->level, LogLevel::error);
    // One text is made straight from the bytes, the other from the parsed line.
    EXPECT_EQ(shown, displayText(line).toUtf8());
}
