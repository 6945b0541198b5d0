/*
 * Checks how a wait status becomes a signal, a code and a text, and how the last useful line of a
 * server's error output is found, first in bytes and then in a file. The file test works in a real
 * temporary folder, so sizes, modification times and the FIFO come from the file system itself.
 */
#include "service/server_exit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vandril::service;

TEST(ServerExit, DescribesTheWaitStatus)
{
    struct Case {
        int status;
        int signal;
        int code;
        const char* text;
    };
    // In these statuses the low seven bits hold the signal, 0x80 marks a core dump and the next
    // byte holds the exit code. So 3 << 8 is 768 and gives code 3, while 0x80 | 11 is 139 and
    // gives signal 11.
    const Case cases[] = {
        {0, 0, 0, "status 0"},
        {1 << 8, 0, 1, "status 1"},
        {3 << 8, 0, 3, "status 3"},
        {9, 9, 0, "signal 9"},
        {0x80 | 11, 11, 0, "signal 11"}, // with a core dump
        {0x7f | (19 << 8), 0, 19, "status 19"}, // stopped, not ended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(exitStatusOf(c.status).signal, c.signal);
        EXPECT_EQ(exitStatusOf(c.status).code, c.code);
        EXPECT_EQ(describeExit(c.status), QString::fromUtf8(c.text));
    }
}

TEST(ServerExit, LastLine)
{
    // Both empty lines and a line of blanks at the end are skipped before a line is chosen.
    EXPECT_EQ(lastLine("starting\nError: listen EADDRINUSE :::8080\n\n  \n"),
              QStringLiteral("Error: listen EADDRINUSE :::8080"));
    EXPECT_EQ(lastLine(""), QString());
    EXPECT_EQ(lastLine(QByteArray(1000, 'x')).size(), 300);
    // The limit counts the ellipsis: with 10, nine characters are kept and the tenth is the mark
    // of the cut.
    EXPECT_EQ(lastLine(QByteArray(300, 'x'), 10), QStringLiteral("xxxxxxxxx\u2026"));
}

TEST(ServerExit, LastErrorLineOnlyOfWhatIsNews)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("stderr.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray earlier = "old failure\n";
    file.write(earlier + "new failure\n");
    file.close();

    EXPECT_EQ(lastErrorLine(path), QStringLiteral("new failure"));
    // The earlier text is 12 bytes long, so reading from offset 12 starts exactly at the new line.
    EXPECT_EQ(lastErrorLine(path, OutputSince::pastSize(earlier.size())), QStringLiteral("new failure"));
    EXPECT_EQ(lastErrorLine(path, OutputSince::pastSize(QFile(path).size())), QString()) << "nothing written since";
    EXPECT_EQ(lastErrorLine(path, OutputSince::writtenAfter(QDateTime::currentDateTime().addSecs(3600))), QString())
        << "written before then";
    EXPECT_EQ(lastErrorLine(path, OutputSince::writtenAfter(QDateTime::currentDateTime().addSecs(-3600))),
              QStringLiteral("new failure"));
    EXPECT_EQ(lastErrorLine(folder.filePath(QStringLiteral("missing"))), QString());
    // A FIFO in its place is never waited on.
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(lastErrorLine(fifo), QString());
}
