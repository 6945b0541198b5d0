/*
 * Feeds single log lines as bytes to the parser and checks the level, clock time, message and raw
 * text that come out, then the text built from them for display. A line goes through parseLine,
 * which draws an identifier and returns a LogLine; displayText joins its parts, and shownLineText
 * cuts and cleans the result for the screen. Two shortcuts are held against the full route: the
 * direct way from bytes to display bytes, and the fast JSON reader against the exact one. Clock
 * times depend on the process's time zone, which is set during static initialization, before a
 * test runs. Table rows are traced by name or input, so a failure tells which row it was.
 */
#include "logs/log_display.h"
#include "logs/log_level.h"
#include "logs/log_parser.h"
#include "logs/log_time.h"
#include "logs/record_fields.h"
#include "logs/unicode_text.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using namespace vandril::logs;
using namespace Qt::StringLiterals;

namespace {

// A fixed zone with a half-hour offset and no daylight saving, set before
// anything reads the local clock.
const bool zonePinned = [] {
    ::setenv("TZ", "XST-5:30", 1);
    return true;
}();

// Takes the length from the literal instead of looking for a NUL, so a zero byte inside a literal
// would stay in the array.
QByteArray operator""_b(const char* text, size_t size)
{
    return QByteArray(text, qsizetype(size));
}

// For expected texts spelled as UTF-8 bytes. It reads up to the first NUL, so the row with a NUL
// in its message builds its text from a counted view instead.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// One input line and what must come of it. A row gives an explicit message only where the parser
// builds one from JSON members.
struct LineCase {
    const char* name;
    QByteArray bytes;
    LogLevel level;
    // Empty when the line has no time that can be shown.
    QString time;
    // Empty: the message is the raw text.
    std::optional<QString> message;
};

// Starts a new identifier source on each call, so the lines it returns share the same identifier.
// Tests that look at identifiers call parseLine with a source of their own.
LogLine parseOne(const QByteArray& bytes)
{
    IdentifierSource ids;
    return parseLine(bytes, ids);
}

// The command line's straight route from bytes to display bytes either
// declines or gives what the record would show.
bool expectSameDisplayBytes(const QByteArray& bytes)
{
    const LogLine line = parseOne(bytes);
    // The text already in the buffer shows that the direct route appends and doesn't overwrite.
    QByteArray shown = "before|";
    if (const std::optional<DisplayedLine> displayed = appendDisplayText(bytes, shown)) {
        EXPECT_EQ(shown, "before|" + displayText(line).toUtf8());
        EXPECT_EQ(displayed->level, line.level());
        EXPECT_EQ(displayed->kind, line.kind());
        return true;
    }
    // Declining must leave the buffer as it was, with no half-written line, so that a caller can
    // append the text from the full route instead.
    EXPECT_EQ(shown, "before|");
    return false;
}

} // namespace

// Each row is one rule or one edge of a rule, from the bytes to the finished record. Lines that
// aren't a JSON object, or whose members give no message part, keep their raw text as the message.
TEST(LogParser, ParsesLinesAsTheTableSays)
{
    // Also makes plain what the times rest on. A TZ value counts westward, so XST-5:30 is 5:30
    // ahead of UTC, and 12:34:56 UTC is shown as 18:04:56.
    ASSERT_TRUE(zonePinned);
    const LineCase cases[] = {
        // Levels
        {"empty object", R"({})"_b, LogLevel::unknown, {}, {}},
        {"level as string", R"({"level":"30"})"_b, LogLevel::info, {}, {}},
        {"level name", R"({"level":"info"})"_b, LogLevel::unknown, {}, {}},
        {"level with fraction", R"({"level":35.9})"_b, LogLevel::info, {}, {}},
        {"level zero", R"({"level":0})"_b, LogLevel::unknown, {}, {}},
        {"level negative", R"({"level":-3})"_b, LogLevel::trace, {}, {}},
        {"level above fatal", R"({"level":1000})"_b, LogLevel::fatal, {}, {}},
        {"tie goes lower 45", R"({"level":45})"_b, LogLevel::warn, {}, {}},
        {"tie goes lower 15", R"({"level":15})"_b, LogLevel::trace, {}, {}},
        {"tie goes lower 25", R"({"level":25})"_b, LogLevel::debug, {}, {}},
        {"tie goes lower 55", R"({"level":55})"_b, LogLevel::error, {}, {}},
        {"level 16", R"({"level":16})"_b, LogLevel::debug, {}, {}},
        {"level exponent", R"({"level":3e1})"_b, LogLevel::info, {}, {}},
        {"level fraction truncates to zero", R"({"level":0.9})"_b, LogLevel::unknown, {}, {}},
        {"level negative fraction", R"({"level":-0.5})"_b, LogLevel::unknown, {}, {}},
        {"level int64 min", R"({"level":-9223372036854775808})"_b, LogLevel::trace, {}, {}},
        {"level uint64 max", R"({"level":18446744073709551615})"_b, LogLevel::fatal, {}, {}},
        {"level beyond 64 bits", R"({"level":123456789012345678901234567890})"_b, LogLevel::fatal, {}, {}},
        {"level below 64 bits", R"({"level":-123456789012345678901234567890})"_b, LogLevel::trace, {}, {}},
        {"level beyond double", R"({"level":1e400})"_b, LogLevel::fatal, {}, {}},
        {"level huge double", R"({"level":-1e300})"_b, LogLevel::trace, {}, {}},
        {"level string plus", R"({"level":"+40"})"_b, LogLevel::warn, {}, {}},
        {"level string leading zeros", R"({"level":"0050"})"_b, LogLevel::error, {}, {}},
        {"level string int64 min", R"({"level":"-9223372036854775808"})"_b, LogLevel::trace, {}, {}},
        {"level string overflow", R"({"level":"9223372036854775808"})"_b, LogLevel::unknown, {}, {}},
        {"level string blank", R"({"level":" 40"})"_b, LogLevel::unknown, {}, {}},
        {"level string fraction", R"({"level":"30.5"})"_b, LogLevel::unknown, {}, {}},
        {"level string sign only", R"({"level":"-"})"_b, LogLevel::unknown, {}, {}},
        {"level boolean", R"({"level":true})"_b, LogLevel::unknown, {}, {}},
        {"level null", R"({"level":null})"_b, LogLevel::unknown, {}, {}},
        {"level last duplicate wins", R"({"level":50,"level":20})"_b, LogLevel::debug, {}, {}},

        // Times (the zone is UTC+05:30)
        {"epoch milliseconds", R"({"time":1714566896789})"_b, LogLevel::unknown, u"18:04:56"_s, {}},
        {"epoch milliseconds fraction", R"({"time":1714566896999.9})"_b, LogLevel::unknown, u"18:04:56"_s, {}},
        {"epoch before 1970", R"({"time":-1})"_b, LogLevel::unknown, u"05:29:59"_s, {}},
        {"epoch beyond 64 bits", R"({"time":1e400})"_b, LogLevel::unknown, {}, {}},
        {"iso with fraction utc", R"({"time":"2024-05-01T12:34:56.789Z"})"_b, LogLevel::unknown, u"18:04:56"_s, {}},
        {"iso with fraction offset", R"({"time":"2024-05-01T12:34:56.7+02:00"})"_b, LogLevel::unknown, u"16:04:56"_s, {}},
        {"iso many fraction digits", R"({"time":"2024-05-01T23:59:59.123456789-01:30"})"_b, LogLevel::unknown, u"06:59:59"_s, {}},
        {"iso without fraction", R"({"time":"2024-05-01T12:34:56+02:00"})"_b, LogLevel::unknown, u"12:34:56"_s, {}},
        {"iso impossible date", R"({"time":"2024-02-30T01:02:03.4Z"})"_b, LogLevel::unknown, u"01:02:03"_s, {}},
        {"iso leap day", R"({"time":"2024-02-29T01:02:03.4Z"})"_b, LogLevel::unknown, u"06:32:03"_s, {}},
        {"iso lower case separator", R"({"time":"2024-05-01t12:34:56.789z"})"_b, LogLevel::unknown,
         u"2024-05-01t12:34:56.789z"_s, {}},
        {"time word", R"({"time":"yesterday"})"_b, LogLevel::unknown, u"yesterday"_s, {}},
        {"long text without T", R"({"time":"2024-05-01 12:34:56"})"_b, LogLevel::unknown, u"2024-05-01 12:34:56"_s, {}},
        {"piece before a trailing T", R"({"time":"Tab:cd:efghT"})"_b, LogLevel::unknown, u"ab:cd:ef"_s, {}},
        {"short clock", R"({"time":"12:34"})"_b, LogLevel::unknown, u"12:34"_s, {}},
        {"short piece after T", R"({"time":"xyzT12"})"_b, LogLevel::unknown, u"xyzT12"_s, {}},
        {"trailing T dropped", R"({"time":"abcdefghijT"})"_b, LogLevel::unknown, u"abcdefgh"_s, {}},
        {"only T", R"({"time":"TT"})"_b, LogLevel::unknown, u"TT"_s, {}},
        {"graphemes after T",
         "{\"time\":\"xT\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
         "e\xCC\x81" "abcdefg\"}"_b,
         LogLevel::unknown, u8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "e\xCC\x81" "abcdef"),
         {}},
        {"T with a mark is no separator", "{\"time\":\"abT\xCC\x81" "cdefghij\"}"_b, LogLevel::unknown, u"abT\u0301cdefghij"_s, {}},
        {"empty time", R"({"time":""})"_b, LogLevel::unknown, {}, {}},
        {"boolean time", R"({"time":true})"_b, LogLevel::unknown, {}, {}},

        // Message parts
        {"msg and err", R"({"msg":"a","err":{"message":"","stack":"s"}})"_b, LogLevel::unknown, {}, u"a \u00B7  \ns"_s},
        {"empty msg", R"({"msg":""})"_b, LogLevel::unknown, {}, {}},
        {"non-string msg", R"({"msg":5})"_b, LogLevel::unknown, {}, {}},
        {"err message only", R"({"msg":"","err":{"message":"boom"}})"_b, LogLevel::unknown, {}, u"\u00B7 boom"_s},
        {"err stack only", R"({"err":{"stack":"at x"}})"_b, LogLevel::unknown, {}, u"\nat x"_s},
        {"err not an object", R"({"err":"text"})"_b, LogLevel::unknown, {}, {}},
        {"err message not a string", R"({"msg":"a","err":{"message":5,"stack":"s"}})"_b, LogLevel::unknown, {},
         u"a \ns"_s},
        {"known keys hidden, extras sorted", R"({"msg":"a","req":{"x":1},"b":1,"A":true})"_b, LogLevel::unknown, {},
         u"a   A=true b=1"_s},
        {"listening example", R"({"level":30,"time":1714566896789,"pid":7,"hostname":"h","msg":"listening","port":8080})"_b,
         LogLevel::info, u"18:04:56"_s, u"listening   port=8080"_s},
        {"array extra", R"({"k":["x",1]})"_b, LogLevel::unknown, {}, u"  k=[\"x\",1]"_s},
        {"all known keys", R"({"level":30,"time":1,"msg":"m","pid":1,"hostname":"h","v":1,"err":{},"reqId":"r","req":{},"res":{},"responseTime":3})"_b,
         LogLevel::info, u"05:30:00"_s, u"m"_s},
        {"value texts",
         R"({"a":null,"b":"s","c":false,"d":3.5,"e":200,"f":{"x":[1,2.50,"q\"\n",null]},"g":1.0,"h":1e21,"i":1e-7,"j":123456789012345678901234,"k":-0.0,"l":0.000001,"m":1e400})"_b,
         LogLevel::unknown, {},
         u"  a=null b=s c=false d=3.5 e=200 f={\"x\":[1,2.5,\"q\\\"\\n\",null]} g=1 h=1e+21 i=1e-7 "
         u"j=123456789012345678901234 k=0 l=0.000001 m=1e400"_s},
        {"keys by scalar value",
         "{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\x9E\":2,\"z\":3,\"Z\":4,\"\xC3\xA9\":5}"_b, LogLevel::unknown, {},
         u8("  Z=4 z=3 \xC3\xA9=5 \xEF\xBD\x9E=2 \xF0\x9F\x98\x80=1")},
        {"duplicate keys keep the last", R"({"b":1,"msg":"x","b":2,"msg":"y"})"_b, LogLevel::unknown, {}, u"y   b=2"_s},
        {"repeats apart and out of order keep the last",
         R"({"d":1,"a":2,"c":3,"a":4,"b":5,"d":6})"_b, LogLevel::unknown, {}, u"  a=4 b=5 c=3 d=6"_s},
        {"escaped key", R"({"\u0041":1,"a\"b":"v"})"_b, LogLevel::unknown, {}, u"  A=1 a\"b=v"_s},

        // What is and is not a JSON line
        {"array top level", R"([1,2])"_b, LogLevel::unknown, {}, {}},
        {"string top level", R"("msg")"_b, LogLevel::unknown, {}, {}},
        {"json whitespace around", " \t{\"msg\":\"x\"}\r\n "_b, LogLevel::unknown, {}, u"x"_s},
        {"trailing carriage return", "{\"msg\":\"x\"}\r"_b, LogLevel::unknown, {}, u"x"_s},
        {"form feed is not json whitespace", "\f{\"msg\":\"x\"}"_b, LogLevel::unknown, {}, {}},
        {"byte order mark", "\xEF\xBB\xBF{\"msg\":\"x\"}"_b, LogLevel::unknown, {}, {}},
        {"trailing garbage", R"({"msg":"x"} y)"_b, LogLevel::unknown, {}, {}},
        {"trailing comma", R"({"msg":"x",})"_b, LogLevel::unknown, {}, {}},
        {"invalid utf-8 in a string", "{\"msg\":\"a\xFF" "b\"}"_b, LogLevel::unknown, {}, {}},
        // The server writes lone surrogates for broken strings; its reader
        // reads each as U+FFFD, and so do we.
        {"lone high surrogate escape", R"({"level":30,"msg":"\ud800"})"_b, LogLevel::info, {}, u"\uFFFD"_s},
        {"lone low surrogate escape", R"({"msg":"a\uDC00b"})"_b, LogLevel::unknown, {}, u"a\uFFFDb"_s},
        {"high surrogate before another escape", R"({"msg":"\ud800\n"})"_b, LogLevel::unknown, {}, u"\uFFFD\n"_s},
        {"two high surrogates", R"({"msg":"\ud800\ud83d\ude00"})"_b, LogLevel::unknown, {},
         u"\uFFFD\U0001F600"_s},
        {"reversed pair", R"({"msg":"\udc00\ud800"})"_b, LogLevel::unknown, {}, u"\uFFFD\uFFFD"_s},
        {"lone surrogate in a key", R"({"\ud800":1})"_b, LogLevel::unknown, {}, u"  \uFFFD=1"_s},
        {"escaped backslash before u", R"({"msg":"\\ud800"})"_b, LogLevel::unknown, {}, u"\\ud800"_s},
        {"high surrogate then bad escape", R"({"msg":"\ud800\uZZZZ"})"_b, LogLevel::unknown, {}, {}},
        {"paired surrogate escape", R"({"msg":"\ud83d\ude00"})"_b, LogLevel::unknown, {}, u8("\xF0\x9F\x98\x80")},
        {"control character in a string", "{\"msg\":\"a\tb\"}"_b, LogLevel::unknown, {}, {}},
        {"leading zero", R"({"n":01})"_b, LogLevel::unknown, {}, {}},
        {"plain text stating its level", "ERROR something failed level=50"_b, LogLevel::error, {}, {}},
        {"plain text keeps carriage return", "hello\r"_b, LogLevel::unknown, {}, {}},
        {"nul in string", R"({"msg":"a\u0000b"})"_b, LogLevel::unknown, {}, QStringView(u"a\0b", 3).toString()},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused line still gives a record, so no row has to allow for a missing result.
        const LogLine line = parseOne(c.bytes);
        // A number loses its fraction first and then goes to the nearest level, the lower one on a
        // tie: 35.9 becomes 35, halfway between 30 and 40, and so info. 0.9 and -0.5 both become
        // 0, which is unknown. Numbers beyond 64 bits still count as very high or very low. A
        // string has to be a whole number that fits 64 bits, with at most a sign in front, so
        // "+40" is warn while " 40", "30.5" and "9223372036854775808" are unknown.
        EXPECT_EQ(line.level(), c.level);
        // Numbers, and ISO times with a fraction and a zone, are moved to the local clock. Other
        // text is only cut: of the pieces between the letters T, the last one that isn't empty
        // gives its first eight characters. So "2024-05-01T12:34:56+02:00" shows 12:34:56 with no
        // shift, and the impossible 30 February shows 01:02:03. Text without a T, or with a last
        // piece shorter than eight, as in "xyzT12", is shown whole. Characters are graphemes here,
        // so a family emoji counts as one.
        EXPECT_EQ(line.time(), c.time);
        // The raw text is the whole line as it came, even when it was read as JSON. Spaces around
        // the object and a trailing carriage return stay in it.
        EXPECT_EQ(line.raw(), decodeUtf8(c.bytes));
        // The message joins its parts with one space: msg, the error's message after a middle dot,
        // its stack on a new line, and the other members as key=value behind two more spaces. That
        // makes three spaces in "listening   port=8080". An empty msg is left out, but an empty
        // error message still gets its dot. Extra keys are sorted by code point, not by UTF-16
        // unit, so U+FF5E comes before the emoji U+1F600, and a repeated key keeps its last value.
        EXPECT_EQ(line.message(), c.message.value_or(line.raw()));
        // The lower-case copy is made from the raw text, not from the message.
        EXPECT_EQ(line.rawLower(), fullLowercase(line.raw()));
        (void)expectSameDisplayBytes(c.bytes);
    }
}

// Declining is allowed line by line, since the full route can take over, but different bytes are
// not. The count at the end keeps the test from passing when the direct route declines too much.
TEST(LogParser, DisplayBytesAreTheDisplayTextOrNothing)
{
    // Lines the straight route must refuse or get exactly right.
    const QByteArray lines[] = {
        "plain"_b,
        "\xEF\xBB\xBFwith a byte order mark"_b,
        "a\xE2\x82" "b\xC0\x80" "c\xED\xA0\x80" "d\xFF"_b,
        R"({"msg":"bad \xFF byte"})"_b,
        R"({"msg":"lone \ud800 surrogate","level":30})"_b,
        R"({"msg":"pair \ud83d\ude00","time":1700000000000})"_b,
        R"({"level":30,"n":1e400})"_b,
        R"({"level":99999999999999999999999})"_b,
        R"({"time":"2024-01-02T03:04:05.678Z","level":40})"_b,
        R"({"time":"\u00e9t\u00e9","msg":"accented time"})"_b,
        R"({"err":{"message":"boom","stack":"at a\nat b"},"level":50})"_b,
        R"([1,2])"_b,
        "{bad"_b,
        R"({"level":30})"_b,
        "ctl \x01\x1b[31m"_b,
    };
    // Of the 15 lines, 10 have to take the direct route. The five others are the plain line with
    // broken bytes, the two with numbers out of range, "{bad", and the one with \xFF. That one
    // stands in a raw string, so it holds a backslash and three letters, an escape JSON doesn't
    // know.
    int straight = 0;
    for (const QByteArray& bytes : lines) {
        SCOPED_TRACE(bytes.toStdString());
        straight += expectSameDisplayBytes(bytes) ? 1 : 0;
    }
    // Ill-formed UTF-8, the numbers only the exact reader takes and a
    // broken object decline.
    EXPECT_EQ(straight, int(std::size(lines)) - 5);
}

// A line uses up one identifier whether it is plain, empty, broken or JSON. The last row matters
// most: its number is beyond a double, so it goes on to the exact reader, and that second attempt
// must not draw again.
TEST(LogParser, DrawsOneIdentifierPerLine)
{
    IdentifierSource ids(41);
    const QByteArray lines[] = {"plain"_b, R"({"msg":"x"})"_b, R"([1])"_b, ""_b, "{bad"_b, R"({"n":1e400})"_b};
    quint64 expected = 41;
    for (const QByteArray& bytes : lines) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(parseLine(bytes, ids).id(), expected);
        ++expected;
        // Peeking tells the next identifier without using it up, or the following line would be
        // one ahead.
        EXPECT_EQ(ids.peek(), expected);
    }
}

// How many marks a broken sequence gives is fixed here: the cut-off start E2 82 gives one, C0 80
// two, the encoded surrogate ED A0 80 three, and FF one.
TEST(LogParser, ShowsInvalidUtf8AsReplacementCharacters)
{
    const LogLine plain = parseOne("a\xE2\x82" "b\xC0\x80" "c\xED\xA0\x80" "d\xFF"_b);
    EXPECT_EQ(plain.raw(), u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFDd\uFFFD"_s);
    EXPECT_EQ(plain.message(), plain.raw());

    // A bad byte inside a string makes the whole line plain text. It isn't patched up and read as
    // JSON, so the message is the raw line with its braces.
    const LogLine json = parseOne("{\"msg\":\"a\xFF" "b\"}"_b);
    EXPECT_EQ(json.raw(), u"{\"msg\":\"a\uFFFDb\"}"_s);
    EXPECT_EQ(json.level(), LogLevel::unknown);

    // The byte order mark stays in the text as U+FEFF.
    const LogLine bom = parseOne("\xEF\xBB\xBFx"_b);
    EXPECT_EQ(bom.raw(), u"\uFEFFx"_s);
}

TEST(LogParser, LowerCasesWithFullUnicodeMapping)
{
    const LogLine line = parseOne(u8("{\"msg\":\"\xC3\x80" "B \xC4\xB0 \xCE\xA3\xCE\x91\xCE\xA3 \xE1\xBA\x9E\"}").toUtf8());
    EXPECT_TRUE(line.rawLower().contains(u8("\xC3\xA0" "b i\xCC\x87 \xCF\x83\xCE\xB1\xCF\x82 \xC3\x9F")))
        << line.rawLower().toStdString();
}

TEST(LogParser, NestingUpToTheLimitIsJson)
{
    // The object is the first level, so depth - 1 brackets bring the total to the depth asked for.
    const auto nested = [](int depth) {
        QByteArray bytes = R"({"msg":"m","deep":)"_b;
        bytes += QByteArray(depth - 1, '[');
        bytes += QByteArray(depth - 1, ']');
        bytes += '}';
        return bytes;
    };
    // Depth 1000 has to be read as JSON. Comparing the start is enough, as only a parsed line has
    // its message and extras laid out like this.
    EXPECT_EQ(parseOne(nested(1000)).message().left(9), u"m   deep="_s);
    // Depth 5000 is refused and shown as plain text instead of exhausting the stack. The exact
    // limit lies between the two depths and isn't fixed here.
    EXPECT_EQ(parseOne(nested(5000)).message(), QString::fromUtf8(nested(5000)));
}

// The fast reader may refuse a line, but what it accepts must match the exact reader in full. The
// rows pick places where two readers could easily part: negative zero, the largest unsigned 64-bit
// integer, numbers too small for a double, a key repeated inside err, and lone surrogates in
// values and keys.
TEST(LogParser, BothReadersAgreeWhereTheFastOneAccepts)
{
    const QByteArray lines[] = {
        R"({"level":30,"time":1714566896789,"msg":"m","x":[1,2.5,{"y":null}],"z":"\u00e9"})"_b,
        R"({"a":-0,"b":-0.0,"c":1E2,"d":18446744073709551615,"e":1e-400,"f":4.9e-324})"_b,
        R"({"err":{"message":"m","stack":"s","message":"n"}})"_b,
        R"({"msg":"\ud800 \udfff \ud83d\ude00","\udc00k":"\\ud800"})"_b,
    };
    for (const QByteArray& bytes : lines) {
        SCOPED_TRACE(bytes.toStdString());
        // Both readers get the same identifier, 7, because the records are compared whole.
        const auto simd = detail::readJsonLineWith(detail::JsonEngine::simd, bytes, 7);
        const auto exact = detail::readJsonLineWith(detail::JsonEngine::exact, bytes, 7);
        ASSERT_TRUE(simd.line.has_value());
        ASSERT_TRUE(exact.line.has_value());
        EXPECT_EQ(*simd.line, *exact.line);
    }
    // This integer is too big for 64 bits. The fast reader must report it as an error that calls
    // for the exact reader, not as a broken line, or the record would be lost as plain text.
    const auto big = detail::readJsonLineWith(detail::JsonEngine::simd, R"({"n":123456789012345678901})"_b, 7);
    EXPECT_FALSE(big.line.has_value());
    EXPECT_TRUE(detail::isFallbackError(big.simdError));
}

// Only 0 is unknown; 1 and -1 already go to trace, the nearest level. 35 is a tie and goes down to
// info, 36 goes up to warn. The two extreme values are there because a plain subtraction would
// overflow: the smallest qint64 minus 10 doesn't fit.
TEST(LogParser, MapsNumbersToTheNearestLevel)
{
    const struct {
        qint64 number;
        LogLevel level;
    } cases[] = {
        {0, LogLevel::unknown},
        {10, LogLevel::trace},
        {20, LogLevel::debug},
        {30, LogLevel::info},
        {40, LogLevel::warn},
        {50, LogLevel::error},
        {60, LogLevel::fatal},
        {1, LogLevel::trace},
        {-1, LogLevel::trace},
        {35, LogLevel::info},
        {36, LogLevel::warn},
        {56, LogLevel::fatal},
        {std::numeric_limits<qint64>::min(), LogLevel::trace},
        {std::numeric_limits<qint64>::max(), LogLevel::fatal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(levelFromNumber(c.number), c.level);
    }
}

// Unlike levelFromNumber, logLevelFromRawValue takes exact values only: 35 gives nothing here,
// where the other gives info. An unknown level has an empty label, which displayText relies on to
// leave the column out.
TEST(LogParser, LevelModel)
{
    EXPECT_EQ(logLevelFromRawValue(30), LogLevel::info);
    EXPECT_EQ(logLevelFromRawValue(0), LogLevel::unknown);
    EXPECT_EQ(logLevelFromRawValue(35), std::nullopt);
    EXPECT_EQ(label(LogLevel::unknown), QString());
    EXPECT_EQ(label(LogLevel::warn), u"WARN"_s);
    EXPECT_EQ(color(LogLevel::unknown), LogColor::tertiaryLabel);
    EXPECT_EQ(color(LogLevel::debug), LogColor::secondaryLabel);
    EXPECT_EQ(color(LogLevel::info), LogColor::label);
    EXPECT_EQ(color(LogLevel::warn), LogColor::orange);
    EXPECT_EQ(color(LogLevel::fatal), LogColor::red);
    EXPECT_TRUE(isKnownKey("responseTime"));
    // The key message is read only inside err. At the top level it isn't a known key.
    EXPECT_FALSE(isKnownKey("message"));
}

// A string on its own loses its quotes and escapes, while one inside an array or object keeps
// them, so the text of a nested value is still compact JSON. Long integers keep all their digits
// instead of being rounded through a double.
TEST(LogParser, ValueTextOfSingleValues)
{
    const struct {
        QByteArray json;
        QString text;
    } cases[] = {
        {"null"_b, u"null"_s},
        {R"("a\"b")"_b, u"a\"b"_s},
        {"true"_b, u"true"_s},
        {"200"_b, u"200"_s},
        {"3.5"_b, u"3.5"_s},
        {"0.1"_b, u"0.1"_s},
        {"1.5e300"_b, u"1.5e+300"_s},
        {"123456789012345678901234567890"_b, u"123456789012345678901234567890"_s},
        {R"( {"a" : [ 1 , "x" ] } )"_b, u"{\"a\":[1,\"x\"]}"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(valueText(c.json), c.text);
    }
    // Input that isn't complete JSON gives no value at all, which differs from the text "null".
    EXPECT_EQ(valueText("{"_b), std::nullopt);
}

// The time is followed by two spaces, and the label is padded to five characters and followed by
// two more. INFO therefore gets three spaces and DEBUG two, and messages line up. A missing time
// or level takes its spaces with it, so a plain line starts at the margin.
TEST(LogParser, DisplayText)
{
    const struct {
        // Built directly, without the parser, and with a raw text unlike the message in the first
        // four rows, so showing the wrong one would be noticed.
        LogLine line;
        QString text;
    } cases[] = {
        {LogLine(0, u"12:00:00"_s, LogLevel::info, u"m"_s, u"r"_s, u"r"_s), u"12:00:00  INFO   m"_s},
        {LogLine(0, u"12:00:00"_s, LogLevel::debug, u"m"_s, u"r"_s, u"r"_s), u"12:00:00  DEBUG  m"_s},
        {LogLine(0, {}, LogLevel::warn, u"m"_s, u"r"_s, u"r"_s), u"WARN   m"_s},
        {LogLine(0, u"t"_s, LogLevel::unknown, u"m"_s, u"r"_s, u"r"_s), u"t  m"_s},
        {LogLine(0, {}, LogLevel::unknown, u"plain"_s, u"plain"_s, u"plain"_s), u"plain"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(displayText(c.line), c.text);
    }
}

// The limit counts UTF-16 units, but the number in the note counts characters. With a limit of 5,
// "abcd" and an emoji before "xy" would be cut inside the emoji; the cut moves to 4, and the
// emoji, x and y are the 3 left. A lone surrogate counts as one character, and a text exactly at
// the limit gets no note.
TEST(LogParser, ShownLineTextCutsOverLongLines)
{
    // One character made of two units, which is what sets the two ways of counting apart.
    const QString pair = u"\U0001F600"_s;
    const struct {
        QString text;
        qsizetype limit;
        QString shown;
    } cases[] = {
        {u"short"_s, 5, u"short"_s},
        {QString(), 0, QString()},
        {u"abcdef"_s, 5, u"abcde \u2026 (1 more character)"_s},
        {u"abcdefgh"_s, 5, u"abcde \u2026 (3 more characters)"_s},
        // Never half a surrogate pair: the cut moves back one unit.
        {u"abcd"_s + pair + u"xy"_s, 5, u"abcd \u2026 (3 more characters)"_s},
        {u"abcde"_s + pair + pair, 5, u"abcde \u2026 (2 more characters)"_s},
        {u"abcde"_s + QChar(0xDC00) + QChar(0xDC00), 5, u"abcde \u2026 (2 more characters)"_s},
        {QString(maxShownLineLength + 10, u'x'), maxShownLineLength,
         QString(maxShownLineLength, u'x') + u" \u2026 (10 more characters)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.left(40).toStdString());
        EXPECT_EQ(shownLineText(c.text, c.limit), c.shown);
    }
}

// These controls can make a line read differently from what it holds: with U+202E in front,
// "fdp.exe" would be drawn backwards and seem to end in "pdf". They are shown as U+FFFD instead.
TEST(LogParser, ShownLineTextShowsBidirectionalControls)
{
    const QString replaced = QString(QChar(0xFFFD));
    // The rows cover both ranges, 202A to 202E and 2066 to 2069, together with 202F and 2065 just
    // outside them, so a range that is one too wide fails.
    const struct {
        char16_t unit;
        bool replaced;
    } cases[] = {
        {0x202A, true}, {0x202B, true}, {0x202C, true}, {0x202D, true}, {0x202E, true},
        {0x2066, true}, {0x2067, true}, {0x2068, true}, {0x2069, true},
        // Marks and right-to-left letters do not reorder what follows.
        {0x200E, false}, {0x200F, false}, {0x05D0, false}, {0x2065, false}, {0x202F, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.unit, 16).toStdString());
        const QString unit = QString(QChar(c.unit));
        // Goes through the parser as well. Where the control is replaced, this happens only when
        // the line is made ready for the screen.
        const LogLine line = parseOne("{\"level\":40,\"msg\":\"invoice " + unit.toUtf8() + "fdp.exe\"}");
        const QString shown = c.replaced ? replaced : unit;
        EXPECT_EQ(shownLineText(displayText(line)), u"WARN   invoice "_s + shown + u"fdp.exe"_s);
        // Replaced one for one, so the cut counts the same characters.
        EXPECT_EQ(shownLineText(u"ab"_s + unit + u"cdef"_s, 4), u"ab"_s + shown + u"c \u2026 (3 more characters)"_s);
    }
    // Every one of them in a line, not only the first.
    const QString all = u"\u202E\u2066x\u2069\u202C"_s;
    EXPECT_EQ(shownLineText(all), u"\uFFFD\uFFFDx\uFFFD\uFFFD"_s);
}

// The marker goes at the end of the message, after what could be kept. A character cut in half at
// the end is dropped and not shown as U+FFFD, since it was broken by the cut and not by the
// writer: "caf" and the single byte C3 gives just "caf".
TEST(LogParser, ATruncatedLineEndsInTheMarker)
{
    IdentifierSource ids;
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"plain", "plain start", u"plain start \u2026 (truncated)"_s},
        // The cut left half of a character: it is left out whole.
        {"half a character", "caf\xC3", u"caf \u2026 (truncated)"_s},
        {"three of four bytes", "x\xF0\x9F\x98", u"x \u2026 (truncated)"_s},
        {"a whole character", "caf\xC3\xA9", u"caf\u00E9 \u2026 (truncated)"_s},
        // What was kept can still be a record.
        {"JSON", R"({"level":50,"msg":"boom"})", u"boom \u2026 (truncated)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument tells the parser that the line was cut. The bytes alone can't show it,
        // as the JSON row is complete.
        const LogLine line = parseLine(c.bytes, ids, true);
        EXPECT_EQ(line.message(), c.message);
    }
    // The source is shared by the five rows and starts at 0, so a marked line also draws exactly
    // one identifier.
    EXPECT_EQ(ids.peek(), 5u);
}

// The same instant, once as a date and once as ISO text, has to give the same local time. An empty
// text stays empty.
TEST(LogParser, DisplayTimeUsesTheLocalClock)
{
    // Held in UTC on purpose, so clockText has to convert it: without that it would give 12:34:56.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1714566896789, QTimeZone::utc());
    EXPECT_EQ(clockText(instant), u"18:04:56"_s);
    EXPECT_EQ(displayTime(u"2024-05-01T12:34:56.789Z"_s), u"18:04:56"_s);
    EXPECT_EQ(displayTime(QString()), QString());
}

// The result counts UTF-16 units, the argument counts characters as a reader sees them. In
// "abc\r\ndefgh" the line break is one character of two units, so eight characters take 9 units.
// The flag takes four units, and seven letters bring it to 11.
TEST(UnicodeText, GraphemePrefix)
{
    const struct {
        QString text;
        int count;
        // Nothing when the text has fewer characters than asked for, which differs from 0, the
        // answer when none are asked for.
        std::optional<qsizetype> length;
    } cases[] = {
        {u"abcdefgh"_s, 8, 8},
        {u"abcdefg"_s, 8, std::nullopt},
        {u"abc\r\ndefgh"_s, 8, 9},
        {u"abcdefgh\u0301"_s, 8, 9},
        {u8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "abcdefg"), 8, 11},
        {QString(), 1, std::nullopt},
        {u"x"_s, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(graphemePrefixLength(c.text, c.count), c.length);
    }
}
