/*
 * Follows a real file on disk while a fake clock stands in for time, and checks exactly what is
 * handed on and in which order. The fixture turns the follower's three callbacks into one list of
 * strings, which a test empties after each step and compares whole, so an extra read or a repeated
 * notice fails as surely as a lost line. The usual course is to write the file, open the follower,
 * start it, change the file and advance the clock by one interval. Opening already reads once,
 * while starting only arranges the later reads.
 */
#include "logs/log_follower.h"

#include "fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <functional>

using namespace vandril::logs;
using namespace Qt::StringLiterals;
using vandril::test::TempHome;

namespace {

constexpr std::chrono::milliseconds kInterval{500};

// A follower of `server.log` below a throw-away home, on virtual time. What
// it hands on is written down in order: each line (with "(cut)" when it was
// capped), each change in brackets, and "|" at the end of each read.
struct Followed {
    // The callbacks capture this and write to the members below, so the follower is declared last:
    // it is built after everything it uses and destroyed before it. The path is handed over as a
    // function, not as a fixed string.
    Followed()
        : path(home.file(u"server.log"_s))
        , follower([this] { return path; }, clock,
                   {[this](QByteArrayView line, bool truncated) {
                        // Makes a string of its own from the view, so the list doesn't depend on
                        // how long the follower keeps the bytes.
                        seen.append(QString::fromUtf8(line) + (truncated ? u"(cut)"_s : QString()));
                    },
                    [this](LogFollower::Change change) { seen.append(name(change)); },
                    [this] {
                        // The mark goes in before the hook runs, so a read whose hook stops the
                        // follower is still recorded as finished.
                        seen.append(u"|"_s);
                        if (afterRead)
                            afterRead();
                    }})
    {
    }

    static QString name(LogFollower::Change change)
    {
        switch (change) {
        case LogFollower::Change::restarted:
            return u"[restarted]"_s;
        case LogFollower::Change::missing:
            return u"[missing]"_s;
        case LogFollower::Change::notRegular:
            return u"[not regular]"_s;
        }
        return {};
    }

    // Exactly one interval, so one read falls due per tick.
    void tick() { clock.advance(kInterval); }

    // What was handed on since the last call.
    QStringList take() { return std::exchange(seen, {}); }

    TempHome home;
    QString path;
    vandril::test::FakeClock clock;
    QStringList seen;
    std::function<void()> afterRead;
    LogFollower follower;
};

// Truncating keeps an existing file and only empties it, whereas a path that was renamed away or
// removed gets a new file. The cases below depend on that difference. A failed ASSERT here leaves
// only this helper, and the test goes on with a failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// A replacement can't be told by size alone: 26 bytes are in the old file at the change, and the
// longer new ones hold 42 and 46. After a rename or removal the rest of the old file still comes
// first, then the notice, then the new file from its start. Truncating in place leaves 2 bytes
// where 16 had been read, so "old three" is gone.
TEST(LogFollower, ReadsTheOldFilesLastLinesThenStartsOverOnTheNewOne)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> change;
        // Handed on at the tick after the change.
        QStringList seen;
    };
    const Case cases[] = {
        {"renamed away, the new file already longer than what was read",
         [](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + u".1"_s));
             writeFile(path, "new one\nnew two, longer than the old file\n");
         },
         {u"old three"_s, u"[restarted]"_s, u"new one"_s, u"new two, longer than the old file"_s, u"|"_s}},
        {"renamed away, the new file shorter",
         [](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, path + u".1"_s));
             writeFile(path, "n\n");
         },
         {u"old three"_s, u"[restarted]"_s, u"n"_s, u"|"_s}},
        {"truncated in place", [](const QString& path) { writeFile(path, "t\n"); },
         {u"[restarted]"_s, u"t"_s, u"|"_s}},
        {"removed, then a longer file in its place",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             writeFile(path, "again one\nagain two, longer than the old file\n");
         },
         {u"old three"_s, u"[restarted]"_s, u"again one"_s, u"again two, longer than the old file"_s, u"|"_s}},
        {"removed, nothing in its place yet", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
         {u"old three"_s, u"[missing]"_s, u"|"_s}},
        {"a folder in its place",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkdir(path));
         },
         {u"old three"_s, u"[not regular]"_s, u"|"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home and follower for each case, so no file or position carries over.
        Followed followed;
        writeFile(followed.path, "old one\nold two\n");
        ASSERT_EQ(followed.follower.open(), 0);
        followed.follower.start(kInterval);
        EXPECT_EQ(followed.take(), (QStringList{u"old one"_s, u"old two"_s, u"|"_s}));
        // Written after the last read, just before the change: still handed
        // on, unless the file was cut short in place.
        appendTo(followed.path, "old three\n");
        c.change(followed.path);
        followed.tick();
        EXPECT_EQ(followed.take(), c.seen);
        // A change is told once: while the file stays missing or a folder, later reads bring only
        // their end mark.
        followed.tick();
        EXPECT_EQ(followed.take(), QStringList{u"|"_s});
    }
}

// The carry is the text after the last newline, held back until its line is complete. It belongs
// to the old file, so gluing it to the new one would give "unfinishedtwo".
TEST(LogFollower, ForgetsTheUnfinishedLineOfAFileThatStartsOver)
{
    Followed followed;
    writeFile(followed.path, "one\nunfinished");
    ASSERT_EQ(followed.follower.open(), 0);
    EXPECT_EQ(followed.follower.carry(), "unfinished");
    ASSERT_TRUE(QFile::rename(followed.path, followed.path + u".1"_s));
    writeFile(followed.path, "two\n");
    // Reads at once, without the follower having been started.
    followed.follower.poll();
    EXPECT_EQ(followed.take(), (QStringList{u"one"_s, u"|"_s, u"[restarted]"_s, u"two"_s, u"|"_s}));
    EXPECT_TRUE(followed.follower.carry().isEmpty());
}

// Opening reports ENOENT and still counts as opened, so the ticks go on looking. The file that
// turns up brings no "[restarted]", as none came before it. The offset of 6 is the length of
// "first" and its newline.
TEST(LogFollower, AMissingFileIsWaitedForAndReadFromItsStart)
{
    Followed followed;
    EXPECT_EQ(followed.follower.open(), ENOENT);
    EXPECT_TRUE(followed.follower.didOpen());
    EXPECT_FALSE(followed.follower.hasFile());
    followed.follower.start(kInterval);
    followed.tick();
    EXPECT_EQ(followed.take(), (QStringList{u"|"_s, u"|"_s}));
    writeFile(followed.path, "first\n");
    followed.tick();
    EXPECT_EQ(followed.take(), (QStringList{u"first"_s, u"|"_s}));
    EXPECT_TRUE(followed.follower.hasFile());
    EXPECT_EQ(followed.follower.offset(), 6);
}

TEST(LogFollower, ReadsNothingBeforeItIsOpenedAndNothingOnceStopped)
{
    Followed followed;
    writeFile(followed.path, "one\n");
    followed.follower.start(kInterval);
    EXPECT_TRUE(followed.follower.isStarted());
    followed.follower.poll();
    followed.tick();
    EXPECT_TRUE(followed.take().isEmpty());
    EXPECT_FALSE(followed.follower.didOpen());

    // The follower was started above, so once it is open the next tick reads without another
    // start.
    ASSERT_EQ(followed.follower.open(), 0);
    appendTo(followed.path, "two\n");
    followed.tick();
    EXPECT_EQ(followed.take(), (QStringList{u"one"_s, u"|"_s, u"two"_s, u"|"_s}));

    followed.follower.stop();
    EXPECT_FALSE(followed.follower.isStarted());
    appendTo(followed.path, "three\n");
    // Long enough for 120 reads, had stopping left the timer running.
    followed.clock.advance(std::chrono::minutes(1));
    EXPECT_TRUE(followed.take().isEmpty());
    // A second start replaces the first: one read per tick.
    followed.follower.start(kInterval);
    // Were both timers alive, the tick would leave a second "|". The line written while stopped is
    // read now, since stopping keeps the position.
    followed.follower.start(kInterval);
    followed.tick();
    EXPECT_EQ(followed.take(), (QStringList{u"three"_s, u"|"_s}));
}

TEST(LogFollower, MayBeStoppedFromWithinARead)
{
    Followed followed;
    writeFile(followed.path, "one\n");
    ASSERT_EQ(followed.follower.open(), 0);
    followed.follower.start(kInterval);
    // Set after opening, so that first read doesn't stop the follower. Of the four intervals that
    // pass below, only the first brings a read.
    followed.afterRead = [&] { followed.follower.stop(); };
    appendTo(followed.path, "two\n");
    followed.clock.advance(kInterval * 4);
    EXPECT_EQ(followed.take(), (QStringList{u"one"_s, u"|"_s, u"two"_s, u"|"_s}));
    EXPECT_FALSE(followed.follower.isStarted());
}

// The long line has no newline, so opening holds it back. Finishing caps it at maxRecordBytes,
// marks it as cut and empties the carry. No "|" follows, because this is not a read.
TEST(LogFollower, FinishingHandsOnTheUnfinishedLastLine)
{
    Followed followed;
    writeFile(followed.path, "one\n" + QByteArray(maxRecordBytes + 10, 'x'));
    ASSERT_EQ(followed.follower.open(), 0);
    followed.follower.finishLine();
    EXPECT_EQ(followed.take(), (QStringList{u"one"_s, u"|"_s, QString(maxRecordBytes, u'x') + u"(cut)"_s}));
    EXPECT_TRUE(followed.follower.carry().isEmpty());
}

// The lines end at bytes 11, 18 and 24. The last 12 bytes begin at byte 12, inside "second", so
// the broken piece "econd" is skipped and "third" is the first whole line.
TEST(LogFollower, BackfillStartsAtTheFirstLineWithinIt)
{
    Followed followed;
    writeFile(followed.path, "first line\nsecond\nthird\n");
    ASSERT_EQ(followed.follower.open(qint64(12)), 0);
    EXPECT_EQ(followed.take(), (QStringList{u"third"_s, u"|"_s}));
    EXPECT_EQ(followed.follower.offset(), 24);
}
