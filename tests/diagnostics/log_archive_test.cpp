/*
 * Checks the log archive and the clearing of logs with real files in a temporary home. Most tests
 * write some log files, build an ArchiveRequest through the fixture, and then open the resulting
 * ZIP with Python's zipfile or with unzip, so the writer is judged by readers other than itself.
 * The failure tests look at the error and at what is left on disk: no half-written file beside the
 * target and an empty work folder. The last test clears the logs while one of them is held open,
 * because a running server keeps writing through its old handle.
 */
#include "diagnostics/log_archive.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

using namespace vandril;
using namespace vandril::diagnostics;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

// What Python's zipfile sees: every entry name, after checking every CRC.
QStringList pythonEntries(const QString& zip)
{
    // A bad CRC trips the assert in the script, so Python exits with a non-zero code and the
    // expectation below fails with its traceback. The names keep the order in which the archive
    // lists them.
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import sys, zipfile\n"
                                u"z = zipfile.ZipFile(sys.argv[1])\n"
                                u"bad = z.testzip()\n"
                                u"assert bad is None, bad\n"
                                u"print('\\n'.join(z.namelist()))\n"_s,
                                zip});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n', Qt::SkipEmptyParts);
}

// A second reader tests the archive. QProcess::execute gives a negative number when unzip cannot
// start or crashes, so that counts as a failed test too.
bool unzipTests(const QString& zip)
{
    return QProcess::execute(u"unzip"_s, {u"-tqq"_s, zip}) == 0;
}

// The -p option sends the bare bytes of the entry to standard output, with no file names mixed in.
// An entry that does not exist gives an empty array, so callers compare with non-empty content.
QByteArray unzipped(const QString& zip, const QString& entry)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, zip, entry});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// The order of the fields matters: paths and dataFolder are initialised from home, so home has to
// be declared before them. The work folder is separate from the home, so whatever is found in it
// was left by the archiver.
class LogArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both temporary output files are moved into the test's home, so a clear works on these
        // and not on the paths the defaults name.
        paths.temporaryStandardOutput = home.file(u"tmp/com.vandril.app.out"_s);
        paths.temporaryStandardError = home.file(u"tmp/com.vandril.app.err"_s);
        ASSERT_TRUE(QDir().mkpath(work.path()));
    }

    // The file list is worked out anew at each call, from the paths as they are at that moment.
    [[nodiscard]] ArchiveRequest request(const QString& destination, const QString& diagnostics = {}) const
    {
        return {destination, archivableLogFiles(paths, dataFolder), diagnostics, work.path()};
    }

    // Hidden entries are included, so a forgotten dot file is noticed as well.
    [[nodiscard]] QStringList workLeftovers() const
    {
        return QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempHome home;
    QTemporaryDir work;
    service::ServicePaths paths{platform::Folders::forHome(home.path())};
    QString dataFolder = home.file(u"data"_s);
};

} // namespace

TEST(ArchiveTimestamp, IsLocalTimeWithFixedWidths)
{
    // Single digits are padded: 9:05:03 becomes 090503 and February becomes 02, so names sort by
    // time.
    EXPECT_EQ(archiveTimestamp(QDateTime(QDate(2025, 2, 1), QTime(9, 5, 3))), u"2025-02-01-090503"_s);
    EXPECT_EQ(archiveTimestamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), u"2024-12-31-235959"_s);
}

TEST_F(LogArchive, HoldsEveryLogAndTheReportUnderOneFolder)
{
    // Nothing has been written yet and six names are still expected: the list holds the places
    // where logs may be, not the files that exist.
    const QStringList files = archivableLogFiles(paths, dataFolder);
    ASSERT_EQ(files.size(), 6);
    EXPECT_EQ(files.value(4), dataFolder + u"/logs/server.log"_s);
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Each file holds its own name, so content stored under the wrong entry would show.
        out.write("contents of " + QFileInfo(file).fileName().toUtf8() + '\n');
    }
    const QString zip = home.file(u"out/vandril-logs.zip"_s);
    ASSERT_TRUE(QDir().mkpath(home.file(u"out"_s)));
    const auto failed = runTask(archiveLogs(request(zip, u"=== Disk access ===\n\u2713 fine"_s)));
    // Two optionals are nested here. The outer one must hold a result from the task, and the inner
    // one, the error, must be empty.
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, std::nullopt);

    QStringList entries = pythonEntries(zip);
    // Sorting takes the order of the entries out of the comparison. Eight are expected: the folder
    // itself, the six logs and the report.
    entries.sort();
    EXPECT_EQ(entries, (QStringList{u"Vandril Logs/"_s, u"Vandril Logs/com.vandril.app.log"_s,
                                    u"Vandril Logs/diagnostics.txt"_s, u"Vandril Logs/server.log"_s,
                                    u"Vandril Logs/server.log.old"_s, u"Vandril Logs/service.log"_s,
                                    u"Vandril Logs/stderr.log"_s, u"Vandril Logs/stdout.log"_s}));
    EXPECT_TRUE(unzipTests(zip));
    EXPECT_EQ(unzipped(zip, u"Vandril Logs/server.log"_s), "contents of server.log\n");
    // The check mark is outside ASCII, so this also proves that the report is stored as UTF-8,
    // with no line break added at its end.
    EXPECT_EQ(QString::fromUtf8(unzipped(zip, u"Vandril Logs/diagnostics.txt"_s)), u"=== Disk access ===\n\u2713 fine"_s);
    EXPECT_EQ(workLeftovers(), QStringList());
    // Nothing but the archive itself beside it.
    EXPECT_EQ(QDir(home.file(u"out"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"vandril-logs.zip"_s});
}

TEST_F(LogArchive, WhatExistsIsWhatIsArchived)
{
    // An empty error means that an archive is expected, and entries is then its exact list, in
    // archive order.
    struct Case {
        const char* name;
        bool serverLog;
        QString diagnostics;
        std::optional<LogArchiveError> error;
        QStringList entries;
    };
    const Case cases[] = {
        {"server.log alone", true, {}, std::nullopt, {u"Vandril Logs/"_s, u"Vandril Logs/server.log"_s}},
        {"the report alone", false, u"report"_s, std::nullopt, {u"Vandril Logs/"_s, u"Vandril Logs/diagnostics.txt"_s}},
        {"nothing at all", false, {}, LogArchiveError::nothingToArchive(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves server.log behind; without this removal the later cases would
        // archive it too.
        QFile::remove(dataFolder + u"/logs/server.log"_s);
        if (c.serverLog)
            home.write(u"data/logs/server.log"_s, "{\"msg\":\"hi\"}\n");
        // Each case has a target of its own, so a ZIP from an earlier case cannot satisfy or spoil
        // the check for existence.
        const QString zip = home.file(u"%1.zip"_s.arg(QString::fromLatin1(c.name)));
        EXPECT_EQ(writeLogArchive(request(zip, c.diagnostics)), c.error);
        if (c.error) {
            EXPECT_FALSE(QFile::exists(zip));
            EXPECT_EQ(c.error->message, u"No log files were found to archive yet."_s);
        } else {
            EXPECT_EQ(pythonEntries(zip), c.entries);
            EXPECT_TRUE(unzipTests(zip));
        }
        EXPECT_EQ(workLeftovers(), QStringList());
    }
}

TEST_F(LogArchive, ReplacesAnOldArchive)
{
    home.write(u"data/logs/server.log"_s, "new\n");
    // The old file is not a ZIP at all, so the writer has to replace it and cannot add to it.
    home.write(u"old.zip"_s, "an older archive");
    EXPECT_EQ(writeLogArchive(request(home.file(u"old.zip"_s))), std::nullopt);
    EXPECT_EQ(unzipped(home.file(u"old.zip"_s), u"Vandril Logs/server.log"_s), "new\n");
}

TEST_F(LogArchive, AFolderThatCannotBeWrittenIsAClearError)
{
    home.write(u"data/logs/server.log"_s, "x\n");
    // A file where the folder should be: no one can write there.
    home.write(u"blocked"_s, "a file");
    const auto error = writeLogArchive(request(home.file(u"blocked/logs.zip"_s)));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, LogArchiveError::Kind::fileSystem);
    // The message has to name the folder, so that the user knows which place to change.
    EXPECT_TRUE(error->message.contains(home.file(u"blocked"_s))) << qPrintable(error->message);
    EXPECT_EQ(workLeftovers(), QStringList());
}

TEST_F(LogArchive, AFullDiskLeavesTheOldArchiveIntact)
{
    // A small file system of its own; only an administrator may mount one.
    QTemporaryDir mountPoint;
    // The user is checked first, so mount is not even tried without the rights. Both failures skip
    // the test.
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Declared after mountPoint, so it is destroyed before it: the file system is unmounted first
    // and the temporary folder can then be removed. The QFile further down closes earlier still,
    // as an open file would keep the mount busy.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount(QFile::encodeName(path).constData()); }
    } unmount{mountPoint.path()};

    const QString zip = mountPoint.path() + u"/logs.zip"_s;
    {
        QFile old(zip);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous archive");
    }
    // Random bytes do not compress: far more than the file system holds.
    QList<quint32> words(512 * 1024);
    // The fixed seed gives the same bytes on each run. 512 * 1024 words of 4 bytes make 2 MiB,
    // eight times the 256 KiB of the mount.
    QRandomGenerator(7).fillRange(words.data(), words.size());
    const QByteArray noise(reinterpret_cast<const char*>(words.constData()), words.size() * qsizetype(sizeof(quint32)));
    home.write(u"data/logs/server.log"_s, noise);

    const auto error = writeLogArchive(request(zip));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, LogArchiveError::Kind::fileSystem);
    QFile old(zip);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the previous archive");
    // The unfinished new archive must be gone as well, not just kept away from the old name.
    EXPECT_EQ(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"logs.zip"_s});
    EXPECT_EQ(workLeftovers(), QStringList());
}

TEST_F(LogArchive, ClearingEmptiesInPlaceAndDeletesTheRest)
{
    // The home's write takes a path relative to the home, while the list holds full paths.
    for (const QString& file : archivableLogFiles(paths, dataFolder))
        home.write(QDir(home.path()).relativeFilePath(file), "old line\n");
    home.write(u"tmp/com.vandril.app.err"_s, "temporary\n");
    // The server holds its log open and goes on writing after the clear.
    QFile server(dataFolder + u"/logs/server.log"_s);
    // In append mode each write goes to the current end of the file, so after the clear it lands
    // at the start.
    ASSERT_TRUE(server.open(QIODevice::WriteOnly | QIODevice::Append));

    RecordingLogger logger;
    clearLogs(paths, dataFolder, logger);

    // Five of the six logs stay as empty files; the sixth, server.log.old, has to disappear.
    for (const QString& file : {paths.standardOutput, paths.standardError, paths.serviceLog,
                                paths.labelLogInLogsFolder, QString(dataFolder + u"/logs/server.log"_s)}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }
    EXPECT_FALSE(QFile::exists(dataFolder + u"/logs/server.log.old"_s));
    EXPECT_FALSE(QFile::exists(paths.temporaryStandardError));
    EXPECT_FALSE(QFile::exists(paths.temporaryStandardOutput)); // never existed: nothing happens
    EXPECT_EQ(logger.infos, QStringList{u"Logs cleared from the menu bar app"_s});

    // Had the clear deleted the log and made a new one, this handle would write to the deleted
    // file and the read below would find nothing.
    server.write("after\n");
    server.flush();
    EXPECT_EQ(home.read(u"data/logs/server.log"_s), "after\n");
}
