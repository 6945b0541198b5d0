/*
 * Checks how a log file is followed while it grows, shrinks, vanishes, is replaced or turns into
 * something that is not a file. The tests change files below a temporary home and then drive the
 * tailer: reload() reads the end of the file afresh, poll() reads on from the stored offset, and
 * start(), stop() and resume() tie both to the event loop and a fake clock. What was read shows in
 * the lines, the carry (bytes still waiting for a line feed), the offset and the next identifier.
 * A poll does nothing until a first load has happened, so nearly every test begins with one.
 */
#include "fake_clock.h"
#include "logs/line_splitter.h"
#include "logs/log_filter.h"
#include "logs/log_parser.h"
#include "logs/log_tailer.h"
#include "logs/log_time.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace vandril::logs;
using namespace Qt::StringLiterals;
using vandril::test::TempHome;
using vandril::test::waitUntil;

namespace {

// A tailer over the service's files below a throw-away home folder; the data
// folder can be moved while the tailer runs.
class TailerTest : public ::testing::Test {
protected:
    // The server path is passed as a function and the other two as fixed strings, so a later
    // change of dataDirectory moves just the server log.
    TailerTest()
        : dataDirectory(home.folders().defaultData)
        , tailer(LogTailer::standardPaths([this] { return serverLog(); }, home.file(stdoutRelative()),
                                          home.file(stderrRelative())),
                 &clock)
    {
    }

    QString serverLog() const { return dataDirectory + u"/logs/server.log"_s; }
    static QString stdoutRelative() { return u".local/state/Vandril/stdout.log"_s; }
    static QString stderrRelative() { return u".local/state/Vandril/stderr.log"_s; }

    // Creates the folder when needed, and truncates an existing file in place, so it stays the
    // same file with a new length. Tests that need a different file at the path remove or rename
    // the old one first.
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Does not create the folder, so it must follow a write() to the same place.
    void append(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QStringList raws() const
    {
        QStringList result;
        for (const LogLine& line : tailer.lines())
            result.append(line.raw());
        return result;
    }

    // The order matters: dataDirectory is initialised from home, and the tailer uses all three
    // members above it, so it has to be built last and destroyed first.
    TempHome home;
    QString dataDirectory;
    vandril::test::FakeClock clock;
    LogTailer tailer;
};

// Numbered lines of exactly `width` bytes each, line feed included.
QByteArray numberedLines(int first, int count, int width)
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i) {
        // The prefix takes 5 + 7 + 1 = 13 bytes, so width must be at least 14 for the lines to
        // come out at the promised length. The fixed width of the number keeps byte offsets easy
        // to compute.
        QByteArray line = "line " + QByteArray::number(i).rightJustified(7, '0') + ' ';
        line += QByteArray(width - 1 - line.size(), 'x');
        line += '\n';
        bytes += line;
    }
    return bytes;
}

} // namespace

TEST_F(TailerTest, BackfillStartsInsideTheFileAndDropsThePartialLine)
{
    // 1 MB of 96-byte lines: the last 409600 bytes begin inside a line.
    const int width = 96;
    const int count = 10500;
    write(serverLog(), numberedLines(0, count, width));
    tailer.reload();

    EXPECT_EQ(tailer.readOffset(), quint64(count * width));
    const quint64 start = quint64(count * width) - LogTailer::backfillByteCap;
    ASSERT_NE(start % width, 0u);
    const int firstWhole = int(start / width) + 1;
    ASSERT_EQ(tailer.lines().size(), count - firstWhole);
    ASSERT_LE(tailer.lines().size(), LogTailer::maxLines);
    EXPECT_TRUE(tailer.lines().first().raw().startsWith(u"line %1 "_s.arg(firstWhole, 7, 10, QLatin1Char('0'))));
    EXPECT_TRUE(tailer.lines().last().raw().startsWith(u"line %1 "_s.arg(count - 1, 7, 10, QLatin1Char('0'))));
    EXPECT_TRUE(tailer.carry().isEmpty());
    EXPECT_TRUE(tailer.didLoadInitial());
    EXPECT_TRUE(tailer.hasFile());
}

TEST_F(TailerTest, KeepsTheNewestFiveThousandLines)
{
    // 409600 bytes hold 6826 lines of 60 bytes; only the newest 5000 stay.
    write(serverLog(), numberedLines(0, 20000, 60));
    tailer.reload();
    ASSERT_EQ(tailer.lines().size(), LogTailer::maxLines);
    EXPECT_TRUE(tailer.lines().last().raw().startsWith(u"line 0019999 "_s));
    EXPECT_TRUE(tailer.lines().first().raw().startsWith(u"line 0015000 "_s));
}

TEST_F(TailerTest, FileOfExactlyTheCapIsReadWhole)
{
    write(serverLog(), numberedLines(0, 4096, 100));
    ASSERT_EQ(QFileInfo(serverLog()).size(), qint64(LogTailer::backfillByteCap));
    tailer.reload();
    ASSERT_EQ(tailer.lines().size(), 4096);
    EXPECT_TRUE(tailer.lines().first().raw().startsWith(u"line 0000000 "_s));
}

TEST_F(TailerTest, BackfillWithoutLineFeedKeepsAllItReadAsCarry)
{
    // The read begins 90400 bytes into the file and finds no line feed to drop up to. The bytes
    // are held as carry instead of being thrown away, and no line is shown.
    write(serverLog(), QByteArray(500000, 'y'));
    tailer.reload();
    EXPECT_TRUE(tailer.lines().isEmpty());
    EXPECT_EQ(tailer.carry(), QByteArray(qsizetype(LogTailer::backfillByteCap), 'y'));
}

TEST_F(TailerTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    using vandril::test::FifoRescue;
    const QString fifoElsewhere = home.file(u"fifo"_s);
    // The cases put their own object at the log path without going through write(), so the folder
    // has to exist beforehand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(serverLog()).path()));
    // Lives across the whole loop, so it can be checked once at the end, while the FIFO of a
    // single case is checked inside its own round.
    const FifoRescue linkedFifo(fifoElsewhere);
    for (const vandril::test::NotARegularFile& c : vandril::test::notRegularFiles(fifoElsewhere)) {
        SCOPED_TRACE(c.name);
        // May be null, for a case that puts no FIFO at the path itself; hence the test on it
        // further down.
        const std::unique_ptr<FifoRescue> fifo = c.make(serverLog());

        tailer.reload();
        ASSERT_EQ(tailer.lines().size(), 1);
        EXPECT_EQ(tailer.lines().first().raw(), LogTailer::notRegularNotice());
        EXPECT_TRUE(tailer.lines().first().raw().contains(u"not a regular file"_s));
        EXPECT_FALSE(tailer.hasFile());
        // The offset stays at 0 because nothing is read from such an object.
        EXPECT_EQ(tailer.readOffset(), 0u);
        // Said once, not at every poll.
        tailer.poll();
        tailer.poll();
        EXPECT_EQ(tailer.lines().size(), 1);
        EXPECT_TRUE(tailer.carry().isEmpty());
        if (fifo) {
            EXPECT_FALSE(fifo->rescued()) << "the tailer blocked in open()";
        }
        // Clears the path so that the next case can put its own object there.
        vandril::test::removeNotRegularFile(serverLog());
    }
    EXPECT_FALSE(linkedFifo.rescued()) << "the tailer blocked in open()";
}

TEST_F(TailerTest, AFifoInPlaceOfTheFollowedFileIsNoticedOnceAndTheFileReadAgainAfter)
{
    write(serverLog(), "one\n");
    tailer.reload();
    ASSERT_TRUE(QFile::remove(serverLog()));
    {
        // The scope ends the rescue object before the path is removed and reused. Two polls see
        // the same FIFO, yet one notice is expected, since the state is reported when it begins
        // and not while it lasts.
        const vandril::test::FifoRescue fifo(serverLog());
        tailer.poll();
        tailer.poll();
        EXPECT_FALSE(fifo.rescued()) << "the tailer blocked in open()";
    }
    ASSERT_TRUE(QFile::remove(serverLog()));
    // Both files are 4 bytes long, so size alone could not tell them apart. The new one is still
    // read from its start, because the FIFO in between ended the following of the old one.
    write(serverLog(), "two\n");
    tailer.poll();
    EXPECT_EQ(raws(), (QStringList{u"one"_s, LogTailer::notRegularNotice(), u"two"_s}));
}

TEST_F(TailerTest, CapsALineAndSkipsTheRestUpToTheNextLineFeed)
{
    const QString marker = truncatedMarker();
    struct Case {
        const char* name;
        QByteArray bytes;
        // The message shown, and what is left waiting for a line feed.
        QString message;
        qsizetype carry;
    };
    // Lengths count bytes without the line feed. Exactly maxKeptLineBytes passes unmarked and one
    // more byte brings the marker. In the two-byte character case the cap falls between its bytes,
    // so the text ends one short of the cap. The last case has no line feed at all: the carry
    // stops at maxRecordBytes and the further 1 MB is not held.
    const Case cases[] = {
        {"just under what is kept", QByteArray(maxKeptLineBytes - 1, 'a') + '\n', QString(maxKeptLineBytes - 1, u'a'),
         0},
        {"all that is kept", QByteArray(maxKeptLineBytes, 'b') + '\n', QString(maxKeptLineBytes, u'b'), 0},
        {"one over what is kept", QByteArray(maxKeptLineBytes + 1, 'c') + '\n',
         QString(maxKeptLineBytes, u'c') + marker, 0},
        // A character cut by the cap is left out whole.
        {"cut inside a character", QByteArray(maxKeptLineBytes - 1, 'd') + "\xC3\xA9\n",
         QString(maxKeptLineBytes - 1, u'd') + marker, 0},
        {"past the longest record without a line feed", QByteArray(maxRecordBytes + 1024 * 1024, 'e'), QString(),
         maxRecordBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(serverLog(), {});
        tailer.reload();
        // Arrives after the first read, so all of it is read, in slices.
        append(serverLog(), c.bytes);
        tailer.poll();
        EXPECT_EQ(tailer.carry().size(), c.carry);
        // An empty message stands for "no line expected"; the rest of the round would otherwise
        // ask an empty list for its first line.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(tailer.lines().isEmpty());
            continue;
        }
        ASSERT_EQ(tailer.lines().size(), 1);
        EXPECT_EQ(tailer.lines().first().message(), c.message);
    }
}

TEST_F(TailerTest, AGrowingLineWithoutLineFeedNeverHoldsMoreThanTheCap)
{
    write(serverLog(), {});
    tailer.reload();
    const QByteArray piece(1024 * 1024, '\0');
    for (int i = 0; i < 20; ++i) {
        append(serverLog(), piece);
        tailer.poll();
        // Checked after each piece, as the bound must hold while the line is still growing and not
        // just once it ends.
        ASSERT_LE(tailer.carry().size(), maxRecordBytes);
    }
    EXPECT_TRUE(tailer.lines().isEmpty());
    // The first line feed ends the overlong line, which is then shown cut and marked. Skipping has
    // to stop right there, or "next" would be swallowed with the rest.
    append(serverLog(), "\nnext\n");
    tailer.poll();
    ASSERT_EQ(tailer.lines().size(), 2);
    EXPECT_TRUE(tailer.lines().first().message().endsWith(truncatedMarker()));
    EXPECT_EQ(tailer.lines().first().raw().size(), maxKeptLineBytes);
    EXPECT_EQ(tailer.lines().last().raw(), u"next"_s);
}

TEST_F(TailerTest, CarriesAnIncompleteLineAcrossPolls)
{
    write(serverLog(), {});
    tailer.reload();
    append(serverLog(), "abc");
    tailer.poll();
    EXPECT_TRUE(tailer.lines().isEmpty());
    EXPECT_EQ(tailer.carry(), "abc");
    // The line feed completes the line from both reads: "abc" from the carry and "def" from this
    // poll come out as one line, and the carry is emptied.
    append(serverLog(), "def\n");
    tailer.poll();
    EXPECT_EQ(raws(), QStringList{u"abcdef"_s});
    EXPECT_TRUE(tailer.carry().isEmpty());
}

TEST_F(TailerTest, EmptyLinesTakeNoIdentifier)
{
    // Only the line feed ends a line, so the carriage return stays in the raw text of "b". The
    // empty lines in between are dropped before numbering, which leaves the identifiers 0 and 1
    // without a gap.
    write(serverLog(), "a\n\n\nb\r\n\n");
    tailer.reload();
    EXPECT_EQ(raws(), (QStringList{u"a"_s, u"b\r"_s}));
    EXPECT_EQ(tailer.lines().at(0).id(), 0u);
    EXPECT_EQ(tailer.lines().at(1).id(), 1u);
    EXPECT_EQ(tailer.nextID(), 2u);
}

TEST_F(TailerTest, AppendsThenTrimsOncePerPoll)
{
    write(serverLog(), numberedLines(0, 4000, 50));
    tailer.reload();
    QSignalSpy changes(&tailer, &LogTailer::linesChanged);
    append(serverLog(), numberedLines(4000, 3000, 50));
    tailer.poll();
    // One signal for the 3000 lines added and one for the trim from 7000 down to 5000. A listener
    // therefore has to expect the list to exceed maxLines for a moment.
    EXPECT_EQ(changes.count(), 2);
    ASSERT_EQ(tailer.lines().size(), LogTailer::maxLines);
    EXPECT_TRUE(tailer.lines().last().raw().startsWith(u"line 0006999 "_s));
    EXPECT_EQ(tailer.nextID(), 7000u);

    changes.clear();
    // With no new bytes there must be no signal, or a view would refresh at every interval for
    // nothing.
    tailer.poll();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(TailerTest, ReadsAHugeGrowthInSlicesKeepingTheNewestLines)
{
    write(serverLog(), {});
    tailer.reload();
    // About 9 MB between two polls: parsed in slices, the newest 5000 kept.
    append(serverLog(), numberedLines(0, 150000, 60));
    tailer.poll();
    ASSERT_EQ(tailer.lines().size(), LogTailer::maxLines);
    EXPECT_TRUE(tailer.lines().first().raw().startsWith(u"line 0145000 "_s));
    EXPECT_TRUE(tailer.lines().last().raw().startsWith(u"line 0149999 "_s));
    // Lines that were read and trimmed away still used up their identifiers, so the count reaches
    // 150000 although 5000 lines remain.
    EXPECT_EQ(tailer.nextID(), 150000u);
}

TEST_F(TailerTest, NoticesRotation)
{
    write(serverLog(), "one\ntwo\n");
    tailer.reload();
    // The length falls from 8 to 0, below the read offset, and that is reported as a rotation.
    write(serverLog(), {});
    tailer.poll();
    ASSERT_EQ(tailer.lines().size(), 3);
    const LogLine notice = tailer.lines().last();
    // A notice keeps its plain text as raw and rawLower and adds the dashes to the message alone,
    // so comparisons with raw() see the bare sentence.
    EXPECT_EQ(notice.raw(), u"Log rotated or cleared."_s);
    EXPECT_EQ(notice.message(), u"\u2014 Log rotated or cleared. \u2014"_s);
    EXPECT_EQ(notice.rawLower(), u"log rotated or cleared."_s);
    EXPECT_EQ(notice.level(), LogLevel::unknown);
    EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(notice.time()).hasMatch()) << notice.time().toStdString();
    EXPECT_EQ(notice.time(), clockText(clock.wallNow()));

    // The offset now matches the empty file, so the same shrinking is not reported twice.
    tailer.poll();
    EXPECT_EQ(tailer.lines().size(), 3);
    append(serverLog(), "three\n");
    tailer.poll();
    EXPECT_EQ(raws(), (QStringList{u"one"_s, u"two"_s, u"Log rotated or cleared."_s, u"three"_s}));

    // Shrunk and rewritten between two polls: the notice, then the new text.
    write(serverLog(), "four\n");
    tailer.poll();
    EXPECT_EQ(raws().mid(4), (QStringList{u"Log rotated or cleared."_s, u"four"_s}));
}

TEST_F(TailerTest, NoticesTellTheTimeOfTheTailersClock)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
    clock.setWallTime(start);
    tailer.appendNotice(LogTailer::clearedNotice());
    // 3661 seconds are one hour, one minute and one second, so each field of the time moves by
    // one: 05:06:07 becomes 06:07:08.
    clock.advance(std::chrono::seconds(3661));
    tailer.appendNotice(LogTailer::clearedNotice());
    ASSERT_EQ(tailer.lines().size(), 2);
    EXPECT_EQ(tailer.lines().at(0).time(), u"05:06:07"_s);
    EXPECT_EQ(tailer.lines().at(1).time(), u"06:07:08"_s);
}

TEST_F(TailerTest, ARotationReadsTheOldFilesLastLinesThenTheNewFileFromItsStart)
{
    write(serverLog(), "one\ntwo\n");
    tailer.reload();
    // Written after the last read, just before the file was renamed away.
    append(serverLog(), "three\n");
    ASSERT_TRUE(QFile::rename(serverLog(), serverLog() + u".1"_s));
    // Already longer than what was read of the old one.
    write(serverLog(), "new one\nnew two, longer than the old file\n");
    tailer.poll();
    EXPECT_EQ(raws(), (QStringList{u"one"_s, u"two"_s, u"three"_s, LogTailer::rotatedNotice(), u"new one"_s,
                                   u"new two, longer than the old file"_s}));
    append(serverLog(), "new three\n");
    tailer.poll();
    EXPECT_EQ(raws().last(), u"new three"_s);
}

TEST_F(TailerTest, NoticesDeletionOnceAndRereadsTheReturnedFileFromTheStart)
{
    write(serverLog(), "one\n");
    tailer.reload();
    ASSERT_TRUE(QFile::remove(serverLog()));
    // Three polls without a file give one notice: the loss is reported when it happens, not for as
    // long as it lasts.
    tailer.poll();
    tailer.poll();
    tailer.poll();
    EXPECT_EQ(raws(), (QStringList{u"one"_s, u"Log file not found. It reappears once the service writes to it."_s}));
    EXPECT_FALSE(tailer.hasFile());

    // Back with more than the backfill cap: all of it is read.
    write(serverLog(), numberedLines(0, 1000, 500));
    tailer.poll();
    // 500000 bytes are more than the backfill cap, which limits reload() but not a file that comes
    // back during polling. The total is "one", the notice and 1000 lines.
    ASSERT_EQ(tailer.lines().size(), 1002);
    EXPECT_TRUE(tailer.lines().at(2).raw().startsWith(u"line 0000000 "_s));
}

TEST_F(TailerTest, MissingFileAtFirstReadIsQuietUntilItAppears)
{
    // A file that was never there is no loss, so no notice appears. The load still counts as done,
    // and that is what lets the later polls pick the file up from its start.
    tailer.reload();
    EXPECT_TRUE(tailer.lines().isEmpty());
    EXPECT_TRUE(tailer.didLoadInitial());
    tailer.poll();
    EXPECT_TRUE(tailer.lines().isEmpty());
    write(serverLog(), numberedLines(0, 1000, 500));
    tailer.poll();
    ASSERT_EQ(tailer.lines().size(), 1000);
    EXPECT_TRUE(tailer.lines().first().raw().startsWith(u"line 0000000 "_s));
}

TEST_F(TailerTest, PollsNothingBeforeTheFirstLoad)
{
    write(serverLog(), "one\n");
    tailer.poll();
    EXPECT_TRUE(tailer.lines().isEmpty());
    EXPECT_EQ(tailer.nextID(), 0u);
}

TEST_F(TailerTest, SwitchingSourcesReloadsAndKeepsIdentifiersRising)
{
    write(serverLog(), "server one\n");
    home.write(stdoutRelative(), "out one\nout two\n");
    tailer.reload();
    QSignalSpy changes(&tailer, &LogTailer::linesChanged);
    tailer.setSource(LogTailer::Source::server);
    // Choosing the current source again is no change, so it neither reloads nor signals.
    EXPECT_EQ(changes.count(), 0);

    tailer.setSource(LogTailer::Source::stdout);
    EXPECT_EQ(raws(), (QStringList{u"out one"_s, u"out two"_s}));
    // "server one" took identifier 0. The lines are replaced on a switch but the counter goes on,
    // so an identifier is not reused for a different line.
    EXPECT_EQ(tailer.lines().first().id(), 1u);
    EXPECT_EQ(tailer.currentPath(), home.file(stdoutRelative()));

    tailer.setSource(LogTailer::Source::stderr);
    EXPECT_TRUE(tailer.lines().isEmpty());
    EXPECT_EQ(tailer.currentPath(), home.file(stderrRelative()));
}

TEST_F(TailerTest, AsksForThePathOnEveryRead)
{
    write(serverLog(), "old\n");
    tailer.reload();
    // The old file still exists, but the tailer follows what the path function returns now. It
    // reports the new place as missing and then reads the file that appears there.
    dataDirectory = home.file(u"elsewhere"_s);
    EXPECT_EQ(tailer.currentPath(), home.file(u"elsewhere/logs/server.log"_s));
    tailer.poll();
    EXPECT_EQ(raws().last(), u"Log file not found. It reappears once the service writes to it."_s);
    write(serverLog(), "new\n");
    tailer.poll();
    EXPECT_EQ(raws().last(), u"new"_s);
}

TEST_F(TailerTest, FiltersByLevelAndText)
{
    write(serverLog(),
          "{\"level\":30,\"msg\":\"Request TIMEOUT\"}\n"
          "{\"level\":40,\"msg\":\"slow\"}\n"
          "plain timeout text\n"
          "12 Dec 10:00:00 - [warn] plain warning, timeout\n"
          "{\"level\":50,\"msg\":\"boom\",\"detail\":\"TimeOut in db\"}\n");
    tailer.reload();
    tailer.appendNotice(LogTailer::clearedNotice());
    // Builds a new filter for each call over the same lines, so the checks below do not depend on
    // one another.
    const auto shown = [&](LogLevel level, const QString& search) {
        QStringList raws;
        for (const LogLine& line : filteredLines(tailer.lines(), LogFilter(level, search)))
            raws.append(line.raw());
        return raws;
    };

    EXPECT_EQ(shown(LogLevel::trace, QString()).size(), 6);
    // A line that states no level is not a warning; the viewer's notice
    // passes whatever the level.
    EXPECT_EQ(shown(LogLevel::warn, QString()),
              (QStringList{u"{\"level\":40,\"msg\":\"slow\"}"_s, u"12 Dec 10:00:00 - [warn] plain warning, timeout"_s,
                           u"{\"level\":50,\"msg\":\"boom\",\"detail\":\"TimeOut in db\"}"_s, u"Logs cleared."_s}));
    // The search is trimmed and ignores case. It applies to notices too: "Logs cleared." passes
    // any level but does not contain the word, so it drops out here.
    EXPECT_EQ(shown(LogLevel::warn, u"  Timeout "_s),
              (QStringList{u"12 Dec 10:00:00 - [warn] plain warning, timeout"_s,
                           u"{\"level\":50,\"msg\":\"boom\",\"detail\":\"TimeOut in db\"}"_s}));
    // A search of nothing but white space counts as no search.
    EXPECT_EQ(shown(LogLevel::unknown, u"\t"_s).size(), 6);
}

TEST_F(TailerTest, SearchUsesFullLowerCasing)
{
    write(serverLog(), "STRASSE \xE1\xBA\x9E\n\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 1\n");
    tailer.reload();
    const auto matches = [&](const char* search) {
        return filteredLines(tailer.lines(), LogFilter(LogLevel::trace, QString::fromUtf8(search))).size();
    };
    // The first two searches differ in their third character alone, and just the second is found:
    // both sides are lower-cased, but similar letters are not treated as equal.
    EXPECT_EQ(matches("\xCE\xBF\xCE\xB4\xCF\x8C\xCF\x82"), 0);
    EXPECT_EQ(matches("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"), 1);
    EXPECT_EQ(matches("\xC3\x9F"), 1);
}

TEST_F(TailerTest, TimerPollsAfterAQueuedReload)
{
    write(serverLog(), "one\n");
    tailer.start();
    EXPECT_TRUE(tailer.isStarted());
    // The reload is queued, so a caller can connect first.
    EXPECT_FALSE(tailer.didLoadInitial());
    EXPECT_TRUE(tailer.lines().isEmpty());
    // Lets the event loop run the queued reload. Later polls come from the fake clock instead,
    // which is why the new line can be checked right after advance().
    ASSERT_TRUE(waitUntil([&] { return tailer.lines().size() == 1; }));
    append(serverLog(), "two\n");
    clock.advance(LogTailer::defaultPollInterval);
    EXPECT_EQ(tailer.lines().size(), 2);

    tailer.stop();
    EXPECT_FALSE(tailer.isStarted());
    append(serverLog(), "three\n");
    // A minute goes by on the clock after stop(); had the timer still been active, "three" would
    // have been read.
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(tailer.lines().size(), 2);
}

TEST(LogTailerSource, RawValuesAndLabels)
{
    EXPECT_EQ(rawValue(LogTailer::Source::server), u"server"_s);
    EXPECT_EQ(rawValue(LogTailer::Source::stdout), u"stdout"_s);
    EXPECT_EQ(rawValue(LogTailer::Source::stderr), u"stderr"_s);
    EXPECT_EQ(label(LogTailer::Source::server), u"Server"_s);
    EXPECT_EQ(label(LogTailer::Source::stdout), u"Std Out"_s);
    EXPECT_EQ(label(LogTailer::Source::stderr), u"Std Error"_s);
    EXPECT_EQ(sourceFromRawValue(u"stderr"_s), LogTailer::Source::stderr);
    // Raw values are matched with regard to case, and an unknown one yields nullopt instead of a
    // default source.
    EXPECT_EQ(sourceFromRawValue(u"Server"_s), std::nullopt);
}

TEST_F(TailerTest, OpensOnTheFirstSourceWithContentUntilTheUserChooses)
{
    struct Case {
        const char* name;
        QByteArray server, standardOutput, standardError;
        LogTailer::Source expected;
    };
    const Case cases[] = {
        {"nothing anywhere", {}, {}, {}, LogTailer::Source::server},
        {"only the server log", "{\"level\":30}\n", {}, {}, LogTailer::Source::server},
        {"every file", "{\"level\":30}\n", "out\n", "err\n", LogTailer::Source::server},
        {"plain-text server", {}, "out\n", "err\n", LogTailer::Source::stdout},
        {"only standard error", {}, {}, "err\n", LogTailer::Source::stderr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left behind. Empty bytes mean that the file is absent, not
        // that it is empty; the empty file is tested after the loop.
        const auto place = [this](const QString& path, const QByteArray& bytes) {
            QFile::remove(path);
            if (!bytes.isEmpty())
                write(path, bytes);
        };
        place(serverLog(), c.server);
        place(home.file(stdoutRelative()), c.standardOutput);
        place(home.file(stderrRelative()), c.standardError);
        EXPECT_EQ(openingSource([&](LogTailer::Source source) {
                      return hasLogContent(source == LogTailer::Source::server ? serverLog()
                                           : source == LogTailer::Source::stdout ? home.file(stdoutRelative())
                                                                                 : home.file(stderrRelative()));
                  }),
                  c.expected);
    }

    // An empty server log counts as none; the window then follows standard
    // output, and says so through its source.
    QFile::remove(home.file(stderrRelative()));
    write(serverLog(), {});
    write(home.file(stdoutRelative()), "17 Dec 02:13:06 - [info] plain\n");
    QSignalSpy sourceChanges(&tailer, &LogTailer::sourceChanged);
    tailer.start();
    // The source is already chosen when start() returns, with one signal, while the lines arrive
    // later through the queued reload.
    EXPECT_EQ(tailer.source(), LogTailer::Source::stdout);
    EXPECT_EQ(sourceChanges.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return raws() == QStringList{u"17 Dec 02:13:06 - [info] plain"_s}; }));
    EXPECT_EQ(tailer.lines().constFirst().level(), LogLevel::info);

    // Once the user picks the server log, reopening keeps it.
    tailer.setSource(LogTailer::Source::server);
    tailer.stop();
    tailer.start();
    EXPECT_EQ(tailer.source(), LogTailer::Source::server);
    tailer.stop();
}

TEST_F(TailerTest, ResumeAfterAPauseKeepsTheLinesAndReadsWhatCameMeanwhile)
{
    write(serverLog(), "{\"level\":30,\"msg\":\"before\"}\n");
    tailer.start();
    ASSERT_TRUE(waitUntil([&] { return raws().size() == 1; }));
    tailer.appendNotice(LogTailer::clearedNotice());
    tailer.stop();
    append(serverLog(), "{\"level\":30,\"msg\":\"meanwhile\"}\n");

    // A reload would replace the lines and so lose the notice added before the pause. Resuming
    // reads on from the old offset, and the new line arrives without the test advancing the clock.
    tailer.resume();
    EXPECT_TRUE(tailer.isStarted());
    ASSERT_TRUE(waitUntil([&] { return raws().size() == 3; }));
    EXPECT_EQ(raws(), (QStringList{u"{\"level\":30,\"msg\":\"before\"}"_s, LogTailer::clearedNotice(),
                                   u"{\"level\":30,\"msg\":\"meanwhile\"}"_s}));
    tailer.stop();
}
