/*
 * Checks how the bytes of a log file become lines with a kind, a level, a time and a bounded text,
 * and how a level carries over to the lines below it. Each test writes to one file in a temporary
 * home, has the tailer read it through reload() and poll(), and compares the lines it then holds,
 * directly or through a level filter. reload() comes first in every test, since poll() goes on
 * from where that read ended.
 */
#include "fake_clock.h"
#include "log_fixtures.h"
#include "logs/line_splitter.h"
#include "logs/log_filter.h"
#include "logs/log_parser.h"
#include "logs/log_tailer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace vandril::logs;
using namespace Qt::StringLiterals;
using vandril::test::TempHome;

namespace {

// What the log window keeps of the records in one file.
class RecordsTest : public ::testing::Test {
protected:
    RecordsTest()
        : tailer([this](LogTailer::Source) { return path(); }, &clock)
    {
    }

    QString path() const { return home.file(u"server.log"_s); }

    // Truncates the file in place instead of replacing it, so a tailer that had read further than
    // the new length finds it shrunk.
    void write(const QByteArray& bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void append(const QByteArray& bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The levels of the lines read, and the raw text of those that `filter`
    // shows.
    QList<LogLevel> levels() const
    {
        QList<LogLevel> result;
        for (const LogLine& line : tailer.lines())
            result.append(line.level());
        return result;
    }

    QStringList shown(LogLevel minimum) const
    {
        QStringList result;
        for (const LogLine& line : filteredLines(tailer.lines(), LogFilter(minimum, QString())))
            result.append(line.raw());
        return result;
    }

    // home and clock are declared before the tailer, which holds the clock's address and a
    // function that reads home; members are destroyed in reverse order, so both outlive it.
    TempHome home;
    vandril::test::FakeClock clock;
    LogTailer tailer;
};

QString text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST_F(RecordsTest, ARecordLongerThanTheWindowKeepsIsReadWholeAndKeptInPart)
{
    const QString marker = truncatedMarker();
    struct Case {
        const char* name;
        QByteArray line;
        LineKind kind;
        LogLevel level;
        QString time;
        // The message's start; `marked` when it is cut.
        QString message;
        bool marked;
    };
    // In the last case the JSON is cut before its closing quote, so it cannot be parsed: the line
    // falls back to plain, without level or time, and its raw start serves as the message.
    const Case cases[] = {
        {"a stack of 100 KB", vandril::test::longStackRecord(), LineKind::structured, LogLevel::error, u"12:00:03"_s,
         text(vandril::test::longStackMessage().first(1000)), true},
        {"a request body of 100 KB", vandril::test::longBodyRecord(), LineKind::structured, LogLevel::warn,
         u"12:00:04"_s, u"slow upload   body=bbbb"_s, true},
        // The message is whole; only the search misses the end of the line.
        {"100 KB that the message does not show", vandril::test::longHiddenRecord(), LineKind::structured,
         LogLevel::info, u"12:00:05"_s, u"request completed"_s, false},
        // Past the longest record, a line is only the start of one.
        {"a line past the longest record", R"({"level":50,"msg":")" + QByteArray(maxRecordBytes, 'x') + R"("})",
         LineKind::plain, LogLevel::unknown, QString(), u"{\"level\":50,\"msg\":\"xxxx"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty file makes the long line arrive through poll(), which is not held
        // to the backfill cap of reload(). The reload also drops the line of the case before.
        write({});
        tailer.reload();
        append(c.line + '\n');
        tailer.poll();
        ASSERT_EQ(tailer.lines().size(), 1);
        const LogLine& line = tailer.lines().first();
        EXPECT_EQ(line.kind(), c.kind);
        EXPECT_EQ(line.level(), c.level);
        EXPECT_EQ(line.time(), c.time);
        EXPECT_TRUE(line.message().startsWith(c.message)) << line.message().first(100).toStdString();
        EXPECT_EQ(line.message().endsWith(marker), c.marked);
        // What is kept of it is bounded, whatever the line's length.
        EXPECT_LE(line.message().size(), maxKeptLineBytes + marker.size());
        EXPECT_EQ(line.raw(), text(c.line.first(maxKeptLineBytes)));
        // A line must pass a filter set to its own level; one without a level is tried at trace,
        // which still shows it.
        EXPECT_EQ(shown(c.level == LogLevel::unknown ? LogLevel::trace : c.level).size(), 1);
    }
}

TEST_F(RecordsTest, LinesWithoutALevelGoWithTheRecordAbove)
{
    using enum LogLevel;
    struct Case {
        const char* name;
        QByteArray lines;
        QList<LogLevel> levels;
        // How many lines "Warnings and up" shows.
        qsizetype warnings;
    };
    // The header is followed by two lines more than may continue it. With a limit of 3, key0 to
    // key2 would be warn, key3 and key4 unknown, and four lines would show.
    QByteArray longWarning = "[warn] the config holds unknown keys:\n";
    QList<LogLevel> longWarningLevels{warn};
    for (int i = 0; i < RecordLevels::maxContinuationLines + 2; ++i) {
        longWarning += "key" + QByteArray::number(i) + '\n';
        longWarningLevels.append(i < RecordLevels::maxContinuationLines ? warn : unknown);
    }
    // A level passes down to lines that state neither a level nor a time. A newly stated level
    // replaces it, as [info] does for the detail line, and a JSON record passes none on.
    const Case cases[] = {
        {"a warning over three lines", vandril::test::kWarningWithContinuations, {warn, warn, warn, unknown}, 3},
        {"a stack under an Error line", vandril::test::kStackUnderAnError, {error, error, error, error}, 4},
        // Each line starts a record of its own.
        {"lines that state their time",
         "12:00:01 [warn] slow\n12:00:02 started\n2024-05-01 ready\n",
         {warn, unknown, unknown},
         1},
        {"a JSON record", "{\"level\":40,\"msg\":\"slow\"}\n  plain text after it\n", {warn, unknown}, 1},
        {"a line with a level of its own", "[warn] slow\n[info] fine\n  detail\n", {warn, info, info}, 1},
        {"no level above", "plain\n  indented\n", {unknown, unknown}, 0},
        {"a record without end", longWarning, longWarningLevels, RecordLevels::maxContinuationLines + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.lines);
        tailer.reload();
        EXPECT_EQ(levels(), c.levels);
        EXPECT_EQ(shown(warn).size(), c.warnings);
    }
}

TEST_F(RecordsTest, NoRecordGoesOnAcrossAFileThatStartsOver)
{
    write("[warn] slow\n  detail\n");
    tailer.reload();
    // These 7 bytes replace 21 that were already read, so the file has shrunk below the read
    // offset. The indented line must not inherit warn from text that is gone.
    write("  more\n");
    tailer.poll();
    append("  and more\n");
    tailer.poll();
    EXPECT_EQ(
        levels(),
        (QList<LogLevel>{LogLevel::warn, LogLevel::warn, LogLevel::unknown, LogLevel::unknown, LogLevel::unknown}));
    EXPECT_EQ(tailer.lines().at(2).kind(), LineKind::notice);
}
