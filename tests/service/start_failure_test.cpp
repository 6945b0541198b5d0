/*
 * Checks the texts a user sees when the server does not start, or is still there after a stop, and
 * the test for whether the program on a port is our own server. Each test walks a table of cases
 * and reports the failing row by its name. The last two tests compare program paths against real
 * files in a temporary folder, one of them through a symbolic link, so they need a writable disk.
 * No server is started and no port is opened: port owners are plain values or come from a lookup
 * passed in.
 */
#include "service/start_failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vandril;
using namespace vandril::service;

// The rows fix which fact wins when several are known: a port holder beats the last error line and
// the status, and a spawn error beats the status.
TEST(StartFailure, ReasonNamesThePortHolderThenTheServersLastWordsThenItsStatus)
{
    StartFailureFacts base;
    base.port = 8080;
    base.standardErrorPath = QStringLiteral("/home/u/Library/Logs/Vandril/stderr.log");

    // Each row changes only the facts it is about, on a copy of base, so port and log path stay
    // the same throughout.
    struct Case {
        const char* name;
        std::function<void(StartFailureFacts&)> change;
        QString expected;
    };
    const QString listenLine = QStringLiteral("cannot listen on 127.0.0.1:8080: address in use");
    // Statuses are in wait() form: an exit code sits in the second byte, so 256 is exit status 1
    // and 3 << 8 is exit status 3, while a bare 6 means ended by signal 6.
    const Case cases[] = {
        {"nothing known", [](StartFailureFacts&) {}, QString()},
        {"port held by a program we can see",
         [&](StartFailureFacts& f) {
             // The error line and status are set too, so this row fails if either of them reaches
             // the text.
             f.portOwner = platform::PortOwner{QStringLiteral("python3"), 1234, {}};
             f.lastErrorLine = listenLine;
             f.lastWaitStatus = 256;
         },
         QStringLiteral("Port 8080 is in use by python3 (pid 1234).")},
        {"port held by another user's program",
         [](StartFailureFacts& f) { f.portOwner = platform::PortOwner{}; },
         QStringLiteral("Port 8080 is in use by another program.")},
        {"exit status with its last line",
         [&](StartFailureFacts& f) { f.lastErrorLine = listenLine; f.lastWaitStatus = 256; },
         QStringLiteral("The server exited with status 1: ") + listenLine},
        {"exit status alone", [](StartFailureFacts& f) { f.lastWaitStatus = 3 << 8; },
         QStringLiteral("The server exited with status 3.")},
        {"last line without a status", [&](StartFailureFacts& f) { f.lastErrorLine = listenLine; },
         QStringLiteral("The server stopped: ") + listenLine},
        {"ended by a signal",
         [](StartFailureFacts& f) { f.lastWaitStatus = 6; },
         QStringLiteral("The server keeps crashing (signal 6). See /home/u/Library/Logs/Vandril/stderr.log")},
        {"up, then gone",
         [](StartFailureFacts& f) { f.lastWaitStatus = 256; f.cameUpThenDied = true; f.lastErrorLine = QStringLiteral("boom"); },
         QStringLiteral("The server keeps crashing (boom). See /home/u/Library/Logs/Vandril/stderr.log")},
        // A read-only home: the program never ran, and 126 is the service manager's status, not the server's.
        {"the service manager could not run the program",
         [](StartFailureFacts& f) {
             // Decoded by itself this would read as exit status 126; the expected text shows that
             // spawnError replaces it.
             f.lastWaitStatus = 126 << 8;
             f.spawnError = QStringLiteral("cannot open StandardOutPath /home/u/stdout.log: Read-only file system");
         },
         QStringLiteral("The server could not be started: cannot open StandardOutPath /home/u/stdout.log: Read-only file system")},
    };
    for (const Case& c : cases) {
        StartFailureFacts facts = base;
        c.change(facts);
        EXPECT_EQ(startFailureReason(facts).toStdString(), c.expected.toStdString()) << c.name;
    }
}

namespace {

// Our server's program file and another program's, in a folder of their own.
struct ProgramFiles {
    // Members are initialised in declaration order before this body runs, so both paths are set
    // when the loop creates the empty files. After one failure the && skips further opens and
    // m_made stays false.
    ProgramFiles()
    {
        for (const QString& file : {server, other}) {
            QFile out(file);
            m_made = m_made && out.open(QIODevice::WriteOnly);
        }
    }
    [[nodiscard]] bool made() const { return folder.isValid() && m_made; }

    // Must stay declared before the two paths, whose initialisers call it. Its destructor removes
    // the folder with the files.
    QTemporaryDir folder;
    QString server = folder.filePath(QStringLiteral("vandril"));
    QString other = folder.filePath(QStringLiteral("python3"));

private:
    bool m_made = true;
};

} // namespace

TEST(StartFailure, OurOwnServerOnThePortIsNotAnotherProgram)
{
    const ProgramFiles files;
    ASSERT_TRUE(files.made());
    const QString& server = files.server;
    const QString& other = files.other;
    const QString link = files.folder.filePath(QStringLiteral("server-link"));
    ASSERT_TRUE(QFile::link(server, link));

    struct Case {
        const char* name;
        platform::PortOwner owner;
        // 0 stands for no job.
        qint64 jobPid;
        QString program;
        bool own;
    };
    // Process 43 against job 42 shows the two ways to match: the pids differ, so the program path
    // has to decide. An empty program matches nothing, even when the owner's path is known.
    const Case cases[] = {
        {"the job's own process", {QStringLiteral("vandril"), 42, {}}, 42, server, true},
        {"a restart the manager has not reported yet", {QStringLiteral("vandril"), 43, server}, 42, server, true},
        {"the same file by another name", {QStringLiteral("vandril"), 43, server}, 0, link, true},
        {"another program", {QStringLiteral("python3"), 43, other}, 42, server, false},
        {"another user's program, unseen", {}, 42, server, false},
        {"no job and no program known", {QStringLiteral("vandril"), 43, server}, 0, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOwnServer(c.owner, c.jobPid, c.program), c.own) << c.name;
}

TEST(StartFailure, AfterAStopOnlyOurOwnServerOnThePortIsReported)
{
    const ProgramFiles files;
    ASSERT_TRUE(files.made());
    const QString& server = files.server;
    const QString& other = files.other;
    const QString still = QStringLiteral("The server is still running (pid 5151), started outside this session's "
                                         "service manager.");
    struct Case {
        const char* name;
        // Empty means the port is free; a default PortOwner means it is held by a program whose
        // name, pid and path could not be seen.
        std::optional<platform::PortOwner> owner;
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {"port free", std::nullopt, server, {}},
        {"our server's program", platform::PortOwner{QStringLiteral("vandril"), 5151, server}, server, still},
        {"our server, pid unknown", platform::PortOwner{QStringLiteral("vandril"), 0, server}, server,
         QStringLiteral("The server is still running, started outside this session's service manager.")},
        {"another program", platform::PortOwner{QStringLiteral("python3"), 77, other}, server, {}},
        {"another user's program, unseen", platform::PortOwner{}, server, {}},
        {"no program in the LaunchAgent", platform::PortOwner{QStringLiteral("vandril"), 5151, server}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serverLeftRunning(c.owner, c.program).toStdString(), c.expected.toStdString());
        // The lookup asks about the given port only, and only a real one.
        const platform::PortOwnerLookup lookup = [&](quint16 port) {
            EXPECT_EQ(port, 8181);
            return c.owner;
        };
        EXPECT_EQ(serverLeftRunning(lookup, 8181, c.program).toStdString(), c.expected.toStdString());
        // 70000 does not fit in 16 bits: cut down it would be 4464, and the check inside the
        // lookup would fail. The result must be empty even in rows where our server holds the
        // port.
        EXPECT_EQ(serverLeftRunning(lookup, 70000, c.program), QString());
    }
    // A default-constructed lookup has nothing to ask, so the answer is the same as for a free
    // port.
    EXPECT_EQ(serverLeftRunning(platform::PortOwnerLookup(), 8181, server), QString());
}

