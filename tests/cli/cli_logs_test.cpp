/*
 * Checks what `logs` prints, both for bytes handed straight to a `LogPrinter` and for files read
 * by `printLog` or watched by `FollowedLog`. Output goes to temporary `FILE` streams, which
 * helpers read back to compare with the expected text. A printer takes pieces that need not end at
 * a line, and is finished once after the last one. The following tests start a `FollowedLog` on an
 * existing file, change what is at its path, then advance a fake clock by one interval so that it
 * looks again, without waiting in real time.
 */
#include "cli/cli_logs.h"

#include "fake_clock.h"
#include "log_fixtures.h"
#include "logs/line_splitter.h"
#include "logs/log_parser.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

using vandril::app::FollowedLog;
using vandril::app::LogPrinter;
using vandril::app::printLog;
using vandril::logs::LogFilter;
using vandril::logs::LogLevel;
using vandril::logs::maxRecordBytes;
using vandril::logs::truncatedMarker;
using vandril::test::FifoRescue;
using vandril::test::NotARegularFile;
using vandril::test::notRegularFiles;
using vandril::test::removeNotRegularFile;
using vandril::test::TempHome;

namespace {

// Everything written to `stream` so far; it stays open.
QByteArray contents(std::FILE* stream)
{
    // Flushed first because C does not allow reading straight after writing on the same stream.
    // The loop below stops at the end of the file, where writing may go on, so a printer can keep
    // using the stream and the next call returns the whole text again.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, qsizetype(count));
    return text;
}

// Everything written to `stream`, a temporary file, which is closed.
QByteArray takeAll(std::FILE* stream)
{
    QByteArray text = contents(stream);
    std::fclose(stream);
    return text;
}

// Everything a printer writes, as text.
QByteArray printed(const LogFilter& filter, bool colour, const QList<QByteArray>& pieces)
{
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    {
        // The inner block ends the printer's life before `takeAll` closes the stream it writes to.
        LogPrinter printer(filter, colour, out);
        for (const QByteArray& piece : pieces)
            printer.feed(piece);
        printer.finish();
    }
    return takeAll(out);
}

struct Printed {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// `vandril-companion logs PATH` without following.
Printed printedLog(const QString& path)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_NE(err, nullptr);
    Printed result;
    result.status = printLog(path, false, {}, false, out, err);
    result.out = takeAll(out);
    result.err = takeAll(err);
    return result;
}

// Three records with levels 30, 20 and 50, shown as INFO, DEBUG and ERROR, then a line that is not
// JSON and has no level.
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
    // Seven bytes are fewer than any line here holds, so each line arrives in several pieces, with
    // cuts inside the JSON as well.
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
    // The search text is trimmed and ignores case: "  timeout " finds "TIMEOUT". Level and text
    // must both match, so "cache" finds nothing at `info`, because that record is DEBUG. The plain
    // last line passes at `trace` but not at `debug`. It does not take the level of the JSON
    // record above it, or the first case would show it too.
    const Case cases[] = {
        {LogLevel::warn, "", "12:00:03  ERROR  Upstream TIMEOUT\n"},
        {LogLevel::trace, "  timeout ", "12:00:03  ERROR  Upstream TIMEOUT\n"},
        {LogLevel::info, "cache", ""},
        {LogLevel::trace, "runtime", "plain text from the runtime\n"},
        {LogLevel::debug, "runtime", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grep);
        EXPECT_EQ(printed(LogFilter(c.level, QString::fromUtf8(c.grep)), false, {kLog}), QByteArray(c.expected));
    }
}

TEST(LogPrinter, ColoursByLevelAndDefusesEscapes)
{
    // The JSON escapes decode to the control characters ESC and BEL. They are printed as the
    // visible symbols U+241B and U+2407, so the only real escape sequences in the output are the
    // printer's own: red around the ERROR line, none around the INFO line.
    const QByteArray text = printed({}, true,
                                    {R"({"level":50,"time":"12:00:03","msg":"bad\u001b]0;owned\u0007"})"
                                     "\n"
                                     R"({"level":30,"time":"12:00:04","msg":"fine"})"
                                     "\n"});
    EXPECT_EQ(text, QByteArray("\x1b[31m12:00:03  ERROR  bad\xe2\x90\x9b]0;owned\xe2\x90\x87\x1b[0m\n"
                               "12:00:04  INFO   fine\n"));
}

TEST(PrintLog, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    TempHome home;
    const QString fifoElsewhere = home.file(u"fifo"_s);
    // Made before the loop and kept until after it, since the cases are built with this path;
    // `rescued()` is asked once they are done.
    const FifoRescue linkedFifo(fifoElsewhere);
    const QString path = home.file(u"server.log"_s);
    for (const NotARegularFile& c : notRegularFiles(fifoElsewhere)) {
        SCOPED_TRACE(c.name);
        // May be null, hence the check further down. When set, it has to outlive the call to
        // `printedLog`, since it tells afterwards whether the open had to be rescued.
        const std::unique_ptr<FifoRescue> fifo = c.make(path);
        const Printed printed = printedLog(path);
        EXPECT_EQ(printed.status, 1);
        EXPECT_EQ(printed.err, "vandril-companion: " + QFile::encodeName(path) + ": not a regular file\n");
        EXPECT_TRUE(printed.out.isEmpty());
        if (fifo) {
            EXPECT_FALSE(fifo->rescued()) << "logs blocked in open()";
        }
        removeNotRegularFile(path);
    }
    EXPECT_FALSE(linkedFifo.rescued()) << "logs blocked in open()";
    // A device named directly, as a user would.
    const Printed device = printedLog(u"/dev/null"_s);
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, "vandril-companion: /dev/null: not a regular file\n");
}

TEST(PrintLog, CapsEveryLineAndMarksTheCut)
{
    TempHome home;
    const QByteArray marker = truncatedMarker().toUtf8();
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray shown;
    };
    // The cap counts a line without its line feed: exactly `maxRecordBytes` bytes are shown whole,
    // and with one byte more that byte gives way to the marker. The rest of a cut line is dropped
    // only up to its line feed, so "next" is still printed as a line of its own.
    const Case cases[] = {
        {"just under the cap", QByteArray(maxRecordBytes - 1, 'a') + '\n', QByteArray(maxRecordBytes - 1, 'a') + '\n'},
        {"at the cap", QByteArray(maxRecordBytes, 'b') + '\n', QByteArray(maxRecordBytes, 'b') + '\n'},
        {"one over the cap", QByteArray(maxRecordBytes + 1, 'c') + "\nnext\n",
         QByteArray(maxRecordBytes, 'c') + marker + "\nnext\n"},
        // Longer than a read, without a line feed: printed at the end.
        {"3 MB past the cap without a line feed", QByteArray(maxRecordBytes + 3 * 1024 * 1024, 'd'),
         QByteArray(maxRecordBytes, 'd') + marker + '\n'},
    };
    const QString path = home.file(u"server.log"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(u"server.log"_s, c.bytes);
        const Printed printed = printedLog(path);
        EXPECT_EQ(printed.status, 0);
        EXPECT_TRUE(printed.err.isEmpty()) << printed.err.constData();
        EXPECT_EQ(printed.out.size(), c.shown.size());
        // Compared inside `EXPECT_TRUE` so that a failure does not print both long texts; the size
        // check above gives numbers instead.
        EXPECT_TRUE(printed.out == c.shown);
    }
}

TEST(LogPrinter, ReadsAHundredKilobyteRecordWholeAndFindsTextPastItsFirst64KiB)
{
    const QByteArray stack = vandril::test::longStackRecord() + '\n';
    const QByteArray body = vandril::test::longBodyRecord() + '\n';
    const QByteArray shownStack = "12:00:03  ERROR  " + vandril::test::longStackMessage() + '\n';
    struct Case {
        const char* name;
        QByteArray lines;
        LogLevel level;
        const char* grep;
        QByteArray shown;
    };
    // The stack is an ERROR record, so `fatal` hides it. The search case passes both records and
    // expects only the stack, whose matching words lie beyond the first 64 KiB: a search limited
    // to the start of a record would print nothing.
    const Case cases[] = {
        {"a stack", stack, LogLevel::trace, "", shownStack},
        {"a stack, errors only", stack, LogLevel::error, "", shownStack},
        {"a stack, above its level", stack, LogLevel::fatal, "", ""},
        {"text past the first 64 KiB", stack + body, LogLevel::trace, "End Of The Record", shownStack},
        {"a request body", body, LogLevel::warn, "",
         "12:00:04  WARN   slow upload   body=" + QByteArray(100 * 1024, 'b') + '\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool colour : {false, true}) {
            // The exact bytes are compared without colour; with colour the test only asks whether
            // anything was printed.
            const QByteArray printedText = printed(LogFilter(c.level, QString::fromUtf8(c.grep)), colour, {c.lines});
            if (colour)
                EXPECT_EQ(printedText.size() > 0, !c.shown.isEmpty());
            else
                EXPECT_TRUE(printedText == c.shown)
                    << printedText.first(std::min<qsizetype>(200, printedText.size())).constData();
        }
    }
}

TEST(LogPrinter, LinesWithoutALevelGoWithTheRecordAbove)
{
    const QByteArray warning = vandril::test::kWarningWithContinuations;
    const QByteArray stack = vandril::test::kStackUnderAnError;
    struct Case {
        const char* name;
        QByteArray lines;
        LogLevel level;
        const char* grep;
        bool colour;
        QByteArray shown;
    };
    // A line without a level is filtered and coloured by the level of the record above it: at
    // `warn` both lines under the warning are kept. The search text is matched against single
    // lines, so "modern" brings out one line of the three. In the last case the nested `indexOf`
    // finds the second line feed, and `first` keeps the text up to and including it, which is the
    // first two lines of the stack.
    const Case cases[] = {
        {"a warning over three lines", warning, LogLevel::warn, "", false,
         "17 Dec 02:13:06 - [warn] option --legacy is deprecated\nuse --modern instead\n  see the upgrade notes\n"},
        {"a stack under an Error line", "[info] starting\n" + stack, LogLevel::error, "", false, stack},
        // Text is still found line by line.
        {"a warning, searched", warning, LogLevel::warn, "modern", false, "use --modern instead\n"},
        {"a stack, coloured", stack.first(stack.indexOf('\n', stack.indexOf('\n') + 1) + 1), LogLevel::trace, "", true,
         "\x1b[31mError: listen EADDRINUSE: address already in use 127.0.0.1:8080\x1b[0m\n"
         "\x1b[31m    at Server.setupListenHandle (/srv/vandril/lib/net.js:1817:16)\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(LogFilter(c.level, QString::fromUtf8(c.grep)), c.colour, {c.lines}), c.shown);
    }
}

TEST(LogPrinter, CapsAnEndlessLineFromAPipe)
{
    // What `logs - < /dev/zero` would be handed, until it stops.
    QList<QByteArray> pieces(20, QByteArray(1 << 20, '\0'));
    // The twenty pieces of 1 MiB hold no line feed, so they form one line. The cap applies to the
    // bytes read, before each NUL becomes a symbol of three bytes, so the printed line is about
    // three times as long as `maxRecordBytes`.
    const QByteArray text = printed({}, true, pieces);
    // A plain line: dim, its NULs as the symbol for NUL.
    EXPECT_EQ(text,
              "\x1b[2m" + QByteArray(maxRecordBytes, '\0').replace('\0', "\xe2\x90\x80") + truncatedMarker().toUtf8()
                  + "\x1b[0m\n");
}

TEST(LogPrinter, ShowsBidirectionalControlsOnATerminal)
{
    struct Case {
        char16_t unit;
        // On a terminal the control is replaced; elsewhere the text is kept.
        bool replaced;
    };
    // The replaced ranges are U+202A to U+202E and U+2066 to U+2069. U+202F and U+2065 lie right
    // beside them and have to pass, which pins two ends of the ranges.
    const Case cases[] = {
        {0x202A, true}, {0x202B, true}, {0x202C, true}, {0x202D, true}, {0x202E, true},
        {0x2066, true}, {0x2067, true}, {0x2068, true}, {0x2069, true},
        // Marks and right-to-left letters do not reorder what follows.
        {0x200F, false}, {0x05D0, false}, {0x2065, false}, {0x202F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.unit, 16).toStdString());
        const QByteArray unit = QString(QChar(c.unit)).toUtf8();
        const QByteArray line = "{\"level\":30,\"time\":\"12:00:00\",\"msg\":\"user " + unit + "gnp.exe\"}\n";
        const QByteArray shown = c.replaced ? QByteArray("\xef\xbf\xbd") : unit;
        EXPECT_EQ(printed({}, true, {line}), "12:00:00  INFO   user " + shown + "gnp.exe\n");
        EXPECT_EQ(printed({}, false, {line}), "12:00:00  INFO   user " + unit + "gnp.exe\n");
    }
}

namespace {

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `logs --follow PATH` on virtual time, printing to temporary files.
struct Following {
    // Members are built in the order of their declaration below: the streams, the clock and
    // `failure` exist before `printer` and `followed` are given them, and are destroyed after
    // them. Moving a stream below `printer` would hand it a pointer that is not set yet. The
    // callback captures `this`, so the object has to stay where it was made.
    explicit Following(const QString& path, LogFilter filter = {})
        : printer(std::move(filter), false, out.get())
        , followed(path, printer, clock, err.get(), [this](int status) { failure = status; })
    {
    }

    void tick() { clock.advance(FollowedLog::interval); }

    Stream out{std::tmpfile(), &std::fclose};
    Stream err{std::tmpfile(), &std::fclose};
    vandril::test::FakeClock clock;
    std::optional<int> failure;
    LogPrinter printer;
    FollowedLog followed;
};

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What a follower of `server.log` printed after `change`, a tick, one more
// line appended to whatever the path then names, and another tick.
struct FollowCase {
    const char* name;
    std::function<void(const QString& path)> change;
    QByteArray printed;
};

} // namespace

TEST(FollowedLog, StartsOverOnARotatedTruncatedOrReplacedFile)
{
    const auto rename = [](const QString& path) { ASSERT_TRUE(QFile::rename(path, path + u".1"_s)); };
    // Empties the file in place if one is at the path, or makes a new one if the case has renamed
    // or removed it first.
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // The old file has 16 bytes when it is first read. The longer replacements have 42 and 46, so
    // by size alone they look like growth, and reading on from the old position would skip their
    // first lines. Truncating in place destroys "old three" before a tick can read it, so that
    // case does not expect it; after a rename or removal the old contents can still be read
    // through the open file.
    const FollowCase cases[] = {
        {"renamed away, the new file already longer than what was read",
         [&](const QString& path) {
             rename(path);
             writeFile(path, "new one\nnew two, longer than the old file\n");
         },
         "old one\nold two\nold three\nnew one\nnew two, longer than the old file\nlast\n"},
        {"renamed away, the new file shorter",
         [&](const QString& path) {
             rename(path);
             writeFile(path, "n\n");
         },
         "old one\nold two\nold three\nn\nlast\n"},
        {"truncated in place", [&](const QString& path) { writeFile(path, "t\n"); },
         "old one\nold two\nt\nlast\n"},
        {"removed, then a longer file in its place",
         [&](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             writeFile(path, "again one\nagain two, longer than the old file\n");
         },
         "old one\nold two\nold three\nagain one\nagain two, longer than the old file\nlast\n"},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = home.file(u"server.log"_s);
        home.write(u"server.log"_s, "old one\nold two\n");
        Following following(path);
        // Prints what the file already holds; no status in return means that following has begun.
        ASSERT_EQ(following.followed.start(), std::nullopt);
        // Written after the last read, just before the file was renamed
        // away or removed: still shown, before the new file's lines.
        appendTo(path, "old three\n");
        c.change(path);
        following.tick();
        appendTo(path, "last\n");
        following.tick();
        // Nothing more to read: another tick prints nothing.
        following.tick();
        EXPECT_EQ(following.failure, std::nullopt);
        // Read with `contents` and not `takeAll`, because `following` owns the streams and closes
        // them itself.
        EXPECT_EQ(contents(following.out.get()), c.printed);
        EXPECT_EQ(contents(following.err.get()), QByteArray());
    }
}

TEST(FollowedLog, ARecordDoesNotGoOnIntoTheNextFile)
{
    TempHome home;
    const QString path = home.file(u"server.log"_s);
    home.write(u"server.log"_s, "[warn] slow\n  detail\n");
    Following following(path, LogFilter(LogLevel::warn, QString()));
    ASSERT_EQ(following.followed.start(), std::nullopt);
    // Truncated in place and written again: an indented line of the new
    // file is no more of the old file's warning.
    home.write(u"server.log"_s, "  new\n");
    // The file now has 6 bytes against the 21 already read, which shows that it started over. If
    // the warning were still remembered, "  new" would pass the `warn` filter as its continuation.
    following.tick();
    EXPECT_EQ(contents(following.out.get()), "[warn] slow\n  detail\n");
}

TEST(FollowedLog, EndsWhenThePathStopsHoldingARegularFile)
{
    TempHome home;
    const QString path = home.file(u"server.log"_s);
    home.write(u"server.log"_s, "one\n");
    Following following(path);
    ASSERT_EQ(following.followed.start(), std::nullopt);
    // A directory takes over the file's name, so the path exists again but no longer holds a log
    // to read.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    following.tick();
    EXPECT_EQ(following.failure, std::optional<int>(1));
    // Said once: the ticks have stopped.
    following.clock.advance(FollowedLog::interval * 4);
    EXPECT_EQ(contents(following.out.get()), "one\n");
    EXPECT_EQ(contents(following.err.get()), "vandril-companion: " + QFile::encodeName(path) + ": not a regular file\n");
}
