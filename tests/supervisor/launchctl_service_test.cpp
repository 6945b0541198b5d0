/*
 * Exercises the service manager from outside, by running its command-line tool and comparing exit
 * codes, exact messages and the processes that result. A typical test writes an agent file,
 * bootstraps it, reads pids from list or print, acts on the job with a command or a signal, and
 * boots it out. State passes from one command to the next through the state folder and the
 * supervisor that bootstrap leaves behind. What a command promises on return is checked at once,
 * while what happens later is waited for with pollUntil. Exit code 113 means that the job is not
 * loaded, and 5 that it already is.
 */
#include "launchctl_fixture.h"
#include "supervisor/job_record.h"
#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;

// Also written out literally in the invalid definitions further down, so the two have to change
// together.
const QString kLabel = QStringLiteral("com.vandril.test");

// A job that stays up for five minutes, far longer than a test needs, so that it ends only when
// something stops it. KeepAlive restarts it after a crash only, which lets a test end it with
// SIGTERM without a new copy appearing.
QVariantMap sleeper(bool runAtLoad)
{
    return {{QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/bin/sleep"), QStringLiteral("300")}},
            {QStringLiteral("RunAtLoad"), runAtLoad},
            {QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), true}}}};
}

// A file that cannot be opened reads as empty, so a poll can wait for one that the job has not
// created yet.
QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Builds the complete text for a sleeper job, so that a comparison also catches extra, missing or
// reordered lines. The last exit status is the raw wait status: 15 after SIGTERM, not the 143 a
// shell would show.
QString expectedListing(const QString& label, int lastExitStatus, std::optional<pid_t> pid,
                        std::optional<qint64> startedMs = std::nullopt)
{
    QString text = QStringLiteral("{\n"
                                  "\t\"LimitLoadToSessionType\" = \"Aqua\";\n"
                                  "\t\"Label\" = \"%1\";\n"
                                  "\t\"OnDemand\" = false;\n"
                                  "\t\"LastExitStatus\" = %2;\n")
                       .arg(label)
                       .arg(lastExitStatus);
    // The two optional lines are independent: a job that has stopped keeps its start time but has
    // no pid, and one that never ran has neither.
    if (pid)
        text += QStringLiteral("\t\"PID\" = %1;\n").arg(*pid);
    if (startedMs)
        text += QStringLiteral("\t\"LastStartTime\" = %1;\n").arg(*startedMs);
    text += QStringLiteral("\t\"Program\" = \"/bin/sleep\";\n"
                           "\t\"ProgramArguments\" = (\n"
                           "\t\t\"/bin/sleep\";\n"
                           "\t\t\"300\";\n"
                           "\t);\n"
                           "};\n");
    return text;
}

TEST_F(LaunchctlTest, loadedJobIsSeenByLaterInvocations)
{
    const QString plist = writeAgent(kLabel, sleeper(true));

    const ToolRun boot = launchctl({QStringLiteral("bootstrap"), domain(), plist});
    EXPECT_EQ(boot.status, 0) << qPrintable(boot.err);
    EXPECT_EQ(boot.out, QString());
    EXPECT_EQ(boot.err, QString());
    // Read to end of file like the application does: the supervisor left
    // behind must not hold the command's pipes.
    EXPECT_FALSE(boot.timedOut);
    // The sleeper runs for 300 seconds, so a bootstrap that waited for the job or its pipes would
    // go far past this limit.
    EXPECT_LT(boot.elapsed, 3s);

    // Read once, without polling: by the time bootstrap returns, the job must be running and its
    // pid known to a separate invocation.
    const ToolRun list = launchctl({QStringLiteral("list"), kLabel});
    ASSERT_EQ(list.status, 0) << qPrintable(list.err);
    const auto pid = pidInListing(list.out);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(isProcessAlive(*pid));
    // The arguments in cmdline are separated by NUL, so only the start is compared. It also shows
    // that the program has already replaced the forked supervisor image.
    EXPECT_TRUE(readText(QStringLiteral("/proc/%1/cmdline").arg(*pid)).startsWith(QStringLiteral("/bin/sleep")));

    const ToolRun print = launchctl({QStringLiteral("print"), target(kLabel)});
    EXPECT_EQ(print.status, 0);
    EXPECT_TRUE(print.out.startsWith(target(kLabel) + QStringLiteral(" = {\n"))) << qPrintable(print.out);
    EXPECT_TRUE(print.out.contains(QStringLiteral("\tstate = running\n")));
    EXPECT_TRUE(print.out.contains(QStringLiteral("\tpid = %1\n").arg(*pid)));
    EXPECT_TRUE(print.out.contains(QStringLiteral("\tpath = ") + plist + QLatin1Char('\n')));
}

TEST_F(LaunchctlTest, bootstrappingALoadedJobFailsWithInputOutputError)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    // The pid is kept to compare with the one after the second bootstrap; an equal pid shows that
    // the first process was neither replaced nor restarted.
    const auto firstPid = runningPid(kLabel);
    ASSERT_TRUE(firstPid);

    const ToolRun again = launchctl({QStringLiteral("bootstrap"), domain(), plist});
    // 5 is EIO, the code by which a caller recognises a job that is already loaded. Other failures
    // must not use it, as the test of invalid definitions checks.
    EXPECT_EQ(again.status, 5);
    EXPECT_EQ(again.err, QStringLiteral("Bootstrap failed: 5: Input/output error\n"));
    EXPECT_EQ(again.out, QString());
    EXPECT_EQ(runningPid(kLabel), firstPid) << "the second bootstrap must not start another copy";
}

TEST_F(LaunchctlTest, listShowsThePidOnlyWhileAProcessRuns)
{
    // Without RunAtLoad the bootstrap only loads the job, which gives a listing from before any
    // run: status 0, no pid and no start time.
    const QString plist = writeAgent(kLabel, sleeper(false));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);

    const ToolRun idle = launchctl({QStringLiteral("list"), kLabel});
    EXPECT_EQ(idle.status, 0);
    EXPECT_EQ(idle.out, expectedListing(kLabel, 0, std::nullopt));
    EXPECT_FALSE(idle.out.contains(QStringLiteral("\"PID\"")));

    // The start time, in the time files carry, tells this run's output
    // from an earlier one's.
    const qint64 beforeStart = QDateTime::currentMSecsSinceEpoch();
    const ToolRun kick = launchctl({QStringLiteral("kickstart"), target(kLabel)});
    const qint64 afterStart = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(kick.status, 0) << qPrintable(kick.err);
    const ToolRun running = launchctl({QStringLiteral("list"), kLabel});
    EXPECT_EQ(running.status, 0);
    const auto pid = pidInListing(running.out);
    ASSERT_TRUE(pid) << qPrintable(running.out);
    // The start time cannot be known beforehand, so it is taken from the listing, bounded by the
    // clock readings around kickstart, and then put into the full expected text.
    const QRegularExpressionMatch start =
        QRegularExpression(QStringLiteral("\"LastStartTime\" = (\\d+);")).match(running.out);
    ASSERT_TRUE(start.hasMatch()) << qPrintable(running.out);
    const qint64 startedMs = start.captured(1).toLongLong();
    EXPECT_GE(startedMs, beforeStart);
    EXPECT_LE(startedMs, afterStart);
    EXPECT_EQ(running.out, expectedListing(kLabel, 0, pid, startedMs));

    // Stopped from outside with SIGTERM: no crash, so KeepAlive {Crashed}
    // leaves it down, and the listing keeps the exit status.
    // The process is gone a moment before the supervisor has reaped it and
    // noted how it ended, so the listing is waited for, not read once.
    ::kill(*pid, SIGTERM);
    // First only the pid has to vanish; the exact text, with the status and the unchanged start
    // time, is waited for separately below.
    ASSERT_TRUE(pollUntil([&] { return !runningPid(kLabel); }));
    const QString stopped = expectedListing(kLabel, SIGTERM, std::nullopt, startedMs);
    EXPECT_TRUE(pollUntil([&] { return launchctl({QStringLiteral("list"), kLabel}).out == stopped; }))
        << qPrintable(launchctl({QStringLiteral("list"), kLabel}).out);
}

// Each spawn appends its own /proc stat line to a file; the start times in
// it are the moments the supervisor forked, so their gaps are the gaps
// between spawns, whatever the shell's start-up delay.
struct RestartCase {
    // Printed through SCOPED_TRACE when a check fails.
    const char* name;
    QVariant keepAlive;
    QString ending; // how each run of the program ends
    bool restarts;
    // For example, exit 3 is 3 << 8 = 768, while death by SIGSEGV is 11, with the core-dump bit
    // 0x80 clear.
    int lastExitStatus; // raw wait status
};

// Runs four endings, three that must restart and one that must not. For the first three it
// measures the gaps between spawns; for the last it checks that there was a single run.
TEST_F(LaunchctlTest, keepAliveRestartsAreThrottled)
{
    const RestartCase cases[] = {
        {"crash signal under KeepAlive Crashed", QVariantMap{{QStringLiteral("Crashed"), true}},
         QStringLiteral("kill -SEGV $$"), true, SIGSEGV},
        {"abort under KeepAlive Crashed", QVariantMap{{QStringLiteral("Crashed"), true}}, QStringLiteral("kill -ABRT $$"),
         true, SIGABRT},
        {"normal exit under KeepAlive true", true, QStringLiteral("exit 0"), true, 0},
        {"normal exit under KeepAlive Crashed", QVariantMap{{QStringLiteral("Crashed"), true}}, QStringLiteral("exit 3"),
         false, 3 << 8},
    };
    int index = 0;
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A label of its own gives each case a fresh record and a spawn file that no earlier case
        // has written to.
        const QString label = kLabel + QStringLiteral(".restart%1").arg(index++);
        const QString spawns = path(label + QStringLiteral(".spawns"));
        // The shell reads its own stat line with built-in commands, so $$ and the line describe
        // the process the supervisor started, not a helper. The ending comes last, after the line
        // has been saved.
        const QString plist = writeShellAgent(label, QStringLiteral("read -r s < /proc/$$/stat; echo \"$s\" >> '%1'; %2").arg(spawns, c.ending),
                                              {{QStringLiteral("RunAtLoad"), true}, {QStringLiteral("KeepAlive"), c.keepAlive}});
        ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
        // Returns one start time in milliseconds since boot for each spawn so far, oldest first,
        // as the runs append to the file in turn.
        const auto spawnTimes = [&] {
            QList<qint64> times;
            static const qint64 ticksPerSecond = ::sysconf(_SC_CLK_TCK);
            for (const QString& line : readText(spawns).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // The program name in parentheses may itself hold spaces or brackets, so the split
                // starts after the last one. Skipping ") " makes the state, field 3 of the line,
                // the first entry.
                const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
                // Field 22 is the start time in clock ticks, at index 19 because the list begins
                // with field 3. At 100 ticks a second, 12345 ticks become 123450 ms.
                times.append(fields.value(22 - 3).toLongLong() * 1000 / ticksPerSecond);
            }
            return times;
        };

        if (c.restarts) {
            // Three spawns give two gaps, so the throttle is seen to hold for a repeated restart
            // and not just for the first.
            ASSERT_TRUE(pollUntil([&] { return spawnTimes().size() >= 3; }, 10s));
            // The job goes on restarting, so the list is read once more and then kept: the checks
            // below may see more than three spawns, but work on one fixed copy.
            const QList<qint64> times = spawnTimes();
            for (qsizetype i = 1; i < times.size(); ++i) {
                // With a throttle of 600 ms the gap must lie from 580 up to, but not including,
                // 2600 ms. The upper bound is wide so that a busy machine does not fail the test.
                const qint64 gap = times.at(i) - times.at(i - 1);
                // Start times count in clock ticks (10 ms), hence the slack.
                EXPECT_GE(gap, kThrottle.count() - 20) << "spawn " << i << " came too early";
                EXPECT_LT(gap, kThrottle.count() + 2000) << "spawn " << i << " came too late";
            }
        } else {
            // Whether an ending restarts is the keep-alive table's; here the
            // job ends with its status recorded and one run.
            ASSERT_TRUE(pollUntil([&] { return spawnTimes().size() == 1; }));
        }
        // The supervisor records the status only after it has reaped the process, a moment after
        // the spawn line was written, so the listing is polled.
        ASSERT_TRUE(pollUntil([&] {
            const ToolRun list = launchctl({QStringLiteral("list"), label});
            return list.status == 0 && list.out.contains(QStringLiteral("\"LastExitStatus\" = %1;").arg(c.lastExitStatus));
        }));
        if (!c.restarts) {
            EXPECT_EQ(spawnTimes().size(), 1);
        }
        // Unloads the job before the next case, or the restarting ones would go on spawning beside
        // it.
        EXPECT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    }
}

// A program that ends at once is not a failed bootstrap: the command succeeds without output, and
// the job stays known to list and print.
TEST_F(LaunchctlTest, programThatExitsAtOnceLeavesTheJobLoadedWithoutProcess)
{
    const QString plist = writeShellAgent(kLabel, QStringLiteral("exit 0"),
                                          {{QStringLiteral("RunAtLoad"), true},
                                           {QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), true}}}});
    const ToolRun boot = launchctl({QStringLiteral("bootstrap"), domain(), plist});
    EXPECT_EQ(boot.status, 0);
    EXPECT_EQ(boot.out + boot.err, QString());
    // The shell may still be running when bootstrap returns. The status has to be 0 as well, since
    // the error for an unloaded job has no PID line either.
    ASSERT_TRUE(pollUntil([&] {
        const ToolRun list = launchctl({QStringLiteral("list"), kLabel});
        return list.status == 0 && !list.out.contains(QStringLiteral("\"PID\""));
    }));
    const ToolRun print = launchctl({QStringLiteral("print"), target(kLabel)});
    EXPECT_TRUE(print.out.contains(QStringLiteral("\tstate = not running\n")));
    EXPECT_TRUE(print.out.contains(QStringLiteral("\tlast exit code = 0\n")));
}

// A failed start is kept with the job instead of failing the bootstrap. The same error text must
// then appear in print, in list and in the message of a later kickstart.
TEST_F(LaunchctlTest, programThatCannotBeExecutedIsReportedButStaysLoaded)
{
    // A path inside the test's own temporary folder, where nothing creates the file, so the start
    // fails with ENOENT, number 2.
    const QString missing = path(QStringLiteral("no-such-program"));
    const QString plist = writeAgent(kLabel, {{QStringLiteral("ProgramArguments"), QStringList{missing}},
                                              {QStringLiteral("RunAtLoad"), true}});
    EXPECT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);

    // Read without polling: the failure must already be recorded when bootstrap returns.
    const ToolRun list = launchctl({QStringLiteral("list"), kLabel});
    EXPECT_EQ(list.status, 0);
    EXPECT_FALSE(list.out.contains(QStringLiteral("\"PID\"")));
    const QString error = QStringLiteral("cannot execute ") + missing + QStringLiteral(": No such file or directory");
    EXPECT_TRUE(launchctl({QStringLiteral("print"), target(kLabel)}).out.contains(QStringLiteral("\tlast spawn error = ") + error));
    // The app reads it from the list to say why the server never ran.
    EXPECT_TRUE(list.out.contains(QStringLiteral("\t\"LastSpawnError\" = \"") + error + QStringLiteral("\";\n")))
        << qPrintable(list.out);

    // Unlike bootstrap, kickstart has the start as its whole purpose, so here the failure is the
    // command's own result.
    const ToolRun kick = launchctl({QStringLiteral("kickstart"), target(kLabel)});
    EXPECT_NE(kick.status, 0);
    EXPECT_EQ(kick.err, QStringLiteral("Kickstart failed: 2: ") + error + QLatin1Char('\n'));
}

TEST_F(LaunchctlTest, jobGetsItsStreamsWorkingDirectoryAndOwnEnvironment)
{
    // The space in the name shows that the path reaches the job as one piece.
    const QString work = path(QStringLiteral("work dir"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString out = path(QStringLiteral("stdout.log"));
    const QString err = path(QStringLiteral("stderr.log"));
    {
        // Contents from before the run must survive, which shows that the job's output is appended
        // and the file not truncated.
        QFile existing(out);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("before\n");
    }
    // The script prints what it received: its folder, a variable from the plist, and the manager's
    // state folder variable, which must not be passed on. "oops" goes to stderr before "done" goes
    // to stdout.
    const QString plist = writeShellAgent(
        kLabel,
        QStringLiteral("pwd; echo \"$GREETING\"; echo \"state=${VANDRIL_LAUNCHD_STATE_DIR:-unset}\"; echo oops >&2; echo done"),
        {{QStringLiteral("RunAtLoad"), true},
         {QStringLiteral("WorkingDirectory"), work},
         {QStringLiteral("StandardOutPath"), out},
         {QStringLiteral("StandardErrorPath"), err},
         {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("GREETING"), QStringLiteral("hello world")}}}});
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);

    // "done" is the script's last write, so once it is there both files are complete and can be
    // compared exactly.
    ASSERT_TRUE(pollUntil([&] { return readText(out).endsWith(QStringLiteral("done\n")); }));
    EXPECT_EQ(readText(out), QStringLiteral("before\n") + work + QStringLiteral("\nhello world\nstate=unset\ndone\n"));
    EXPECT_EQ(readText(err), QStringLiteral("oops\n"));
}

// A plain kickstart on a running job succeeds and changes nothing, while -k replaces the process.
// Comparing pids is what tells the two apart.
TEST_F(LaunchctlTest, kickstartStartsOnlyWhatIsNotRunningUnlessAskedToKill)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    const auto first = runningPid(kLabel);
    ASSERT_TRUE(first);

    EXPECT_EQ(launchctl({QStringLiteral("kickstart"), target(kLabel)}).status, 0);
    EXPECT_EQ(runningPid(kLabel), first);

    const ToolRun kill = launchctl({QStringLiteral("kickstart"), QStringLiteral("-k"), target(kLabel)});
    EXPECT_EQ(kill.status, 0) << qPrintable(kill.err);
    const auto second = runningPid(kLabel);
    ASSERT_TRUE(second) << "kickstart -k must return with the new process running";
    EXPECT_NE(*second, *first);
    // Only the new process is promised on return, so the old one gets up to two seconds to
    // disappear.
    EXPECT_TRUE(pollUntil([&] { return !isProcessAlive(*first); }, 2s));
}

struct BootoutCase {
    const char* name;
    QString script;
    // Decides whether the bootout must have lasted at least the grace period of 400 ms.
    bool needsKill; // ignores SIGTERM, so only the grace period's SIGKILL ends it
};

TEST_F(LaunchctlTest, bootoutStopsTheProcessGroupAndUnloads)
{
    // In the first script the shell leaves a sleep in the background, which would live on if only
    // the shell were signalled. In the second, an ignored TERM passes to each sleep the shell
    // starts, so the entire group outlasts SIGTERM.
    const BootoutCase cases[] = {
        {"exits on SIGTERM", QStringLiteral("sleep 300 & wait"), false},
        {"ignores SIGTERM", QStringLiteral("trap '' TERM; while :; do sleep 1; done"), true},
    };
    int index = 0;
    for (const BootoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString label = kLabel + QStringLiteral(".bootout%1").arg(index++);
        const QString plist = writeShellAgent(label, c.script, {{QStringLiteral("RunAtLoad"), true}});
        ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
        const auto pid = runningPid(label);
        // Both pids are taken while the job is loaded, since afterwards neither list nor print
        // could supply them.
        const auto supervisor = supervisorPid(label);
        ASSERT_TRUE(pid && supervisor);
        // The job's pid doubles as its group id, because the job leads a group of its own. Two
        // members, the shell and its sleep, must exist before the bootout, or the check on
        // children would prove nothing.
        ASSERT_TRUE(pollUntil([&] { return processesInGroup(*pid).size() >= 2; })) << "the child never started";

        const ToolRun out = launchctl({QStringLiteral("bootout"), target(label)});
        EXPECT_EQ(out.status, 0) << qPrintable(out.err);
        if (c.needsKill) {
            EXPECT_GE(out.elapsed, kGrace);
        }
        // No polling here: when bootout returns, the process, the rest of its group and the
        // supervisor must already be gone.
        EXPECT_FALSE(isProcessAlive(*pid));
        EXPECT_TRUE(processesInGroup(*pid).isEmpty()) << "the job's children must go with it";
        EXPECT_FALSE(isProcessAlive(*supervisor));
        EXPECT_EQ(launchctl({QStringLiteral("list"), label}).status, 113);
    }
}

TEST_F(LaunchctlTest, signalsIgnoredByTheCallerAreNotInherited)
{
    // Loaded by a caller that ignores TERM, USR1, CHLD and PIPE: the
    // supervisor must still reap, take requests and unload, and the job must
    // start with every signal at its default.
    const QString plist = writeAgent(kLabel, sleeper(true));
    // The helper replaces itself with the tool through exec, so the status and output collected
    // here are those of the bootstrap, and the ignored signals are in force from its first
    // instruction.
    const ToolRun boot = runTool(QStringLiteral(EXEC_IGNORING_SIGNALS_PATH),
                                 {QStringLiteral(VANDRIL_LAUNCHCTL_PATH), QStringLiteral("bootstrap"), domain(), plist},
                                 m_environment);
    ASSERT_EQ(boot.status, 0) << qPrintable(boot.err);
    const auto first = runningPid(kLabel);
    ASSERT_TRUE(first);

    // Replacing the process takes a supervisor that accepts the request, ends the old process with
    // a signal and notices its exit, each of which an inherited ignored signal could prevent.
    EXPECT_EQ(launchctl({QStringLiteral("kickstart"), QStringLiteral("-k"), target(kLabel)}).status, 0);
    const auto second = runningPid(kLabel);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);

    // Not a crash: the job ends and stays down.
    ::kill(*second, SIGPIPE);
    // Had the job inherited the ignored SIGPIPE, it would carry on and this would time out. The
    // status to wait for is the bare signal number, 13.
    ASSERT_TRUE(pollUntil([&] {
        return launchctl({QStringLiteral("list"), kLabel}).out.contains(QStringLiteral("\"LastExitStatus\" = %1;").arg(SIGPIPE));
    })) << "the job must die of SIGPIPE and its exit be seen";
    EXPECT_FALSE(runningPid(kLabel));

    // A crash is seen and restarted.
    ASSERT_EQ(launchctl({QStringLiteral("kickstart"), target(kLabel)}).status, 0);
    // The third process has to be started by hand, because the previous ending was no crash and
    // KeepAlive left the job down.
    const auto third = runningPid(kLabel);
    ASSERT_TRUE(third);
    ::kill(*third, SIGSEGV);
    // The restart comes only after the throttle of 600 ms. In between there is no pid, or for a
    // moment still the old one, so both have to be ruled out.
    ASSERT_TRUE(pollUntil([&] {
        const auto pid = runningPid(kLabel);
        return pid && *pid != *third;
    })) << "the crash must be seen and the job restarted";

    const ToolRun out = launchctl({QStringLiteral("bootout"), target(kLabel)});
    EXPECT_EQ(out.status, 0);
    // Below 400 ms the grace period cannot have run out, so it was SIGTERM and not the later
    // SIGKILL that ended the job.
    EXPECT_LT(out.elapsed, kGrace) << "the job should have ended on SIGTERM";
    EXPECT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);
}

struct NotLoadedCase {
    QStringList arguments;
    int status;
    QString err;
};

// Checks status and complete message for each command, as callers can tell the cases apart only by
// these. Looking a job up gives 113, but bootout answers 3, the number of ESRCH.
TEST_F(LaunchctlTest, commandsOnAJobThatIsNotLoaded)
{
    // list words its message differently, with "port" in place of the user, so it does not share
    // this text.
    const QString notFound = QStringLiteral("Could not find service \"%1\" in domain for user gui: %2\n").arg(kLabel).arg(m_uid);
    const NotLoadedCase cases[] = {
        {{QStringLiteral("list"), kLabel}, 113, QStringLiteral("Could not find service \"%1\" in domain for port\n").arg(kLabel)},
        {{QStringLiteral("print"), target(kLabel)}, 113, notFound},
        {{QStringLiteral("kickstart"), target(kLabel)}, 113, notFound},
        {{QStringLiteral("kickstart"), QStringLiteral("-k"), target(kLabel)}, 113, notFound},
        {{QStringLiteral("bootout"), target(kLabel)}, 3, QStringLiteral("Boot-out failed: 3: No such process\n")},
        // Like the real tool, enabling does not need the job to be loaded.
        {{QStringLiteral("enable"), target(kLabel)}, 0, QString()},
    };
    for (const NotLoadedCase& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(QLatin1Char(' '))));
        const ToolRun run = launchctl(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // Errors go to stderr alone; stdout stays empty for the successful enable too.
        EXPECT_EQ(run.out, QString());
    }
}

TEST_F(LaunchctlTest, enableIsRecorded)
{
    const QString plist = writeAgent(kLabel, sleeper(false));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    // The word must be absent at first, or finding it after enable would say nothing.
    EXPECT_FALSE(launchctl({QStringLiteral("print"), target(kLabel)}).out.contains(QStringLiteral("enabled")));
    EXPECT_EQ(launchctl({QStringLiteral("enable"), target(kLabel)}).status, 0);
    EXPECT_TRUE(launchctl({QStringLiteral("print"), target(kLabel)}).out.contains(QStringLiteral("\tenabled = true\n")));
}

struct InvalidCase {
    const char* name;
    // A missing file is thus a row of the same table: its path is passed to bootstrap without
    // having been created.
    QByteArray contents; // empty: no file at all
    QString reason;      // part of the message
};

// Each broken file must be refused with its path and the particular reason in the message, and
// must leave no job behind.
TEST_F(LaunchctlTest, invalidOrUnreadableDefinitionsAreRefused)
{
    const InvalidCase cases[] = {
        {"missing file", {}, QStringLiteral("Bootstrap failed: 2: No such file or directory (cannot read ")},
        {"not a property list", "this is not a property list",
         QStringLiteral("is not a valid service definition: The data is not a valid property list")},
        {"no program", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>Label</key><string>com.vandril.test</string></dict></plist>)",
         QStringLiteral("neither Program nor ProgramArguments names a program")},
        {"arguments not strings", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>Label</key><string>com.vandril.test</string>
            <key>ProgramArguments</key><array><integer>1</integer></array></dict></plist>)",
         QStringLiteral("ProgramArguments must be an array of strings")},
        {"KeepAlive of another type", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>Label</key><string>com.vandril.test</string>
            <key>ProgramArguments</key><array><string>/bin/sleep</string></array>
            <key>KeepAlive</key><string>yes</string></dict></plist>)",
         QStringLiteral("KeepAlive must be a boolean or a dictionary")},
    };
    int index = 0;
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the test's root folder and not among the agents, as bootstrap
        // takes the path of the file as an argument.
        const QString file = path(QStringLiteral("invalid%1.plist").arg(index++));
        if (!c.contents.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        const ToolRun run = launchctl({QStringLiteral("bootstrap"), domain(), file});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.status, 5) << "must not look like an already loaded job";
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Bootstrap failed: "))) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(file)) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(c.reason)) << qPrintable(run.err);
        // Three of the definitions carry this label and fail only on another key, so this shows
        // that nothing was loaded before the whole file had been checked.
        EXPECT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);
    }
}

// Inputs that once crashed the property-list reader, kept with the fuzzers.
QStringList hostileDefinitions()
{
    // Sorted by name for a stable order. A folder that does not exist gives an empty list and no
    // error, so callers have to check the count.
    const QDir dir(QStringLiteral(VANDRIL_FUZZ_DIR "/property_list_regressions"));
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

// A copy the caller owns with mode 0644, so that only what it says is judged,
// whoever checked the sources out and with whichever umask.
QString ownCopy(const QString& file, const QString& copy)
{
    // The copy fails if the target already exists, so each name may be used only once in a test.
    // Permissions are copied along with the contents, hence the chmod afterwards.
    EXPECT_TRUE(QFile::copy(file, copy));
    EXPECT_EQ(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
    return copy;
}

TEST_F(LaunchctlTest, hostileDefinitionsAreRefusedWithTheManagersOwnError)
{
    const QStringList files = hostileDefinitions();
    // Guards against a loop over nothing when the folder is missing or has moved. Adding an input
    // means changing this number, and the count of skipped agents in the next test.
    ASSERT_EQ(files.size(), 7);
    for (const QString& original : files) {
        const QString file = ownCopy(original, path(QFileInfo(original).fileName()));
        SCOPED_TRACE(qPrintable(file));
        const ToolRun run = launchctl({QStringLiteral("bootstrap"), domain(), file});
        // An ordinary exit with 22 also shows that the reader did not crash, since a process
        // killed by a signal would give -1.
        EXPECT_EQ(run.status, EINVAL);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Bootstrap failed: 22: Invalid argument (") + file
                                       + QStringLiteral(" is not a valid service definition: ")))
            << qPrintable(run.err);
    }
}

TEST_F(LaunchctlTest, hostileAgentsDoNotStopTheOthersLoadingAtLogin)
{
    const QString agents = m_agents + u'/';
    // Sorted before and after the good agent, which loads all the same.
    int index = 0;
    for (const QString& file : hostileDefinitions()) {
        // Odd indexes get "a" and even ones "z": of the seven files three sort before
        // com.vandril.test.plist and four after it.
        const QString name = QStringLiteral("%1-hostile-%2.plist").arg(index % 2 ? QStringLiteral("a") : QStringLiteral("z")).arg(index);
        ++index;
        ownCopy(file, agents + name);
    }
    writeAgent(kLabel, sleeper(true));

    const ToolRun login = launchctl({QStringLiteral("load-login-agents")});
    // One bad agent is enough for status 1, yet the good one must be running, so the status does
    // not mean that nothing was loaded.
    EXPECT_EQ(login.status, 1);
    EXPECT_TRUE(runningPid(kLabel));
    // One line for each bad file; stopping at the first failure would give fewer than seven.
    EXPECT_EQ(login.err.count(QStringLiteral("launchctl: skipping ")), 7) << qPrintable(login.err);
}

TEST_F(LaunchctlTest, anotherUsersDomainIsRefused)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    // The next user id is certain to differ from the caller's, and the account need not exist,
    // since the refusal rests on the number alone.
    const QString other = QStringLiteral("gui/%1").arg(m_uid + 1);
    const QStringList commands[] = {
        {QStringLiteral("bootstrap"), other, plist},
        {QStringLiteral("kickstart"), other + QLatin1Char('/') + kLabel},
        {QStringLiteral("bootout"), other + QLatin1Char('/') + kLabel},
        {QStringLiteral("print"), other + QLatin1Char('/') + kLabel},
        {QStringLiteral("enable"), other + QLatin1Char('/') + kLabel},
    };
    // The same refusal is expected from each command, with status 1, the number of EPERM, and not
    // the 113 of a job that is merely absent.
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(qPrintable(arguments.join(QLatin1Char(' '))));
        const ToolRun run = launchctl(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Operation not permitted"))) << qPrintable(run.err);
    }
    // The refused bootstrap must not have loaded the job into the caller's own domain instead.
    EXPECT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);
}

TEST_F(LaunchctlTest, anythingElseGetsUsage)
{
    // Besides missing and surplus arguments, the table covers a bare domain where a job is needed
    // and the reverse, a domain type other than gui, an option that is unknown or placed after the
    // target, a user id that is no number and an empty label.
    const QStringList cases[] = {
        {},
        {QStringLiteral("load")},
        {QStringLiteral("list")},
        {QStringLiteral("list"), kLabel, kLabel},
        {QStringLiteral("bootstrap"), domain()},
        {QStringLiteral("bootstrap"), QStringLiteral("user/%1").arg(m_uid), path(QStringLiteral("x.plist"))},
        {QStringLiteral("bootstrap"), target(kLabel), path(QStringLiteral("x.plist"))},
        {QStringLiteral("kickstart"), QStringLiteral("-x"), target(kLabel)},
        {QStringLiteral("kickstart"), target(kLabel), QStringLiteral("-k")},
        {QStringLiteral("print"), domain()},
        {QStringLiteral("bootout"), QStringLiteral("gui/abc/") + kLabel},
        {QStringLiteral("enable"), domain() + QLatin1Char('/')},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(qPrintable(arguments.join(QLatin1Char(' '))));
        const ToolRun run = launchctl(arguments);
        // 64 is EX_USAGE from sysexits.h, which keeps a malformed command apart from one that was
        // understood and failed.
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Usage: launchctl"))) << qPrintable(run.err);
        EXPECT_EQ(run.out, QString());
    }
}

// SIGKILL gives the supervisor no chance to tidy up, so what it had recorded may still say that
// the job is loaded. Later commands must notice that nobody stands behind it.
TEST_F(LaunchctlTest, aDeadSupervisorDoesNotLeaveTheJobLoaded)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    const auto pid = runningPid(kLabel);
    const auto supervisor = supervisorPid(kLabel);
    ASSERT_TRUE(pid && supervisor);

    ::kill(*supervisor, SIGKILL);
    // The supervisor has to be gone before list is asked, as the signal takes effect a moment
    // after kill returns.
    ASSERT_TRUE(pollUntil([&] { return !isProcessAlive(*supervisor); }));
    EXPECT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);
    EXPECT_TRUE(pollUntil([&] { return !isProcessAlive(*pid); }, 3s)) << "an unsupervised job must not run on";

    // Leftovers of the dead supervisor must not make this fail with 5, as bootstrapping a job that
    // is really loaded would.
    EXPECT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    EXPECT_TRUE(runningPid(kLabel));
}

// A full state folder: the supervisor started the job but could not record
// its process. The job still shows as running, and stops with the bootout.
TEST_F(LaunchctlTest, aRunningJobWhoseRecordFellBehindIsStillSeenRunning)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    const auto pid = runningPid(kLabel);
    ASSERT_TRUE(pid);

    // Records are kept one to a job, as <state>/jobs/<label>.job.
    const QString file = m_state + QStringLiteral("/jobs/") + kLabel + QStringLiteral(".job");
    const auto bytes = platform::files::readFile(file);
    ASSERT_TRUE(bytes);
    auto record = launchctl::deserializeRecord(*bytes);
    ASSERT_TRUE(record);
    // Clears only the process, leaving the definition and the rest as they were. The job is still
    // loaded, but the pid must now be found by some way other than this field.
    record->process = {};
    ASSERT_TRUE(platform::files::writeFile(file, launchctl::serializeRecord(*record)).ok());

    const ToolRun list = launchctl({QStringLiteral("list"), kLabel});
    // The pid must be the real one, the same as before the record was changed, not merely present.
    EXPECT_EQ(pidInListing(list.out), pid) << qPrintable(list.out);
    const ToolRun again = launchctl({QStringLiteral("bootstrap"), domain(), plist});
    EXPECT_EQ(again.status, 5) << "already loaded, not started twice";
    EXPECT_EQ(launchctl({QStringLiteral("bootout"), target(kLabel)}).status, 0);
    EXPECT_TRUE(pollUntil([&] { return !isProcessAlive(*pid); }, 3s));
}

// Six commands race to load the same job. One must win, and the others must see it as loaded,
// without a second supervisor or job process left over.
TEST_F(LaunchctlTest, concurrentBootstrapsLoadTheJobOnce)
{
    const QString plist = writeAgent(kLabel, sleeper(true));
    constexpr int kRuns = 6;
    std::vector<std::future<ToolRun>> runs;
    // launch::async gives each run a thread of its own at once; the default policy could put the
    // calls off until get() and run them one after another. The captured plist outlives them,
    // since all futures are collected below.
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return launchctl({QStringLiteral("bootstrap"), domain(), plist}); }));
    int succeeded = 0;
    int alreadyLoaded = 0;
    for (auto& run : runs) {
        const ToolRun result = run.get();
        succeeded += result.status == 0 ? 1 : 0;
        alreadyLoaded += result.status == 5 ? 1 : 0;
    }
    // A run that ended in any other way is counted in neither sum, so the two checks together
    // allow no third outcome.
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(alreadyLoaded, kRuns - 1);
    EXPECT_TRUE(runningPid(kLabel));
    // The losers must have left no supervisor behind. All six commands have exited by now, so none
    // of them is counted here.
    EXPECT_EQ(straySupervisors().size(), 1);
    EXPECT_EQ(processesWithEnvironment(QByteArray("VANDRIL_TEST_MARK=") + QFile::encodeName(m_marker)).size(), 1)
        << "exactly one job process";
}

TEST_F(LaunchctlTest, loginLoadsTheAgentsThatRunAtLoad)
{
    const QString atLogin = kLabel + QStringLiteral(".atlogin");
    const QString onDemand = kLabel + QStringLiteral(".ondemand");
    // Only this path is needed, for the bootstrap. The agent on demand just has to lie in the
    // folder, where the login run finds it and passes it over.
    const QString atLoginPlist = writeAgent(atLogin, sleeper(true));
    writeAgent(onDemand, sleeper(false));

    // A bootstrap leaves the entry that brings the agents back at login.
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), atLoginPlist}).status, 0);
    const QString entry = readText(m_home + QStringLiteral("/.config/autostart/vandril-launchd.desktop"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << qPrintable(entry);
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // The entry names the tool by its absolute path with links resolved, so it does not depend on
    // a search path at login.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + QFileInfo(QStringLiteral(VANDRIL_LAUNCHCTL_PATH)).canonicalFilePath()
                               + QStringLiteral(" load-login-agents\n")))
        << qPrintable(entry);
    // Bootout unloads the job but leaves its plist in place, which puts the test in the position
    // of a fresh login.
    ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(atLogin)}).status, 0);

    // A new session: nothing is loaded until the entry runs.
    const ToolRun login = launchctl({QStringLiteral("load-login-agents")});
    EXPECT_EQ(login.status, 0) << qPrintable(login.err);
    EXPECT_TRUE(runningPid(atLogin));
    // 113 and not just an idle job: an agent without RunAtLoad is not even loaded at login.
    EXPECT_EQ(launchctl({QStringLiteral("list"), onDemand}).status, 113);

    // Running it again skips what is loaded; a broken file is reported.
    QFile broken(m_agents + QStringLiteral("/broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("garbage");
    broken.close();
    const ToolRun again = launchctl({QStringLiteral("load-login-agents")});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("broken.plist"))) << qPrintable(again.err);
    // Being loaded already is no error at login, so the label must not turn up among the messages.
    // The status of 1 comes from the broken file alone.
    EXPECT_FALSE(again.err.contains(atLogin)) << qPrintable(again.err);
}

struct StateFolderCase {
    const char* name;
    // Prepares the folder at the given path, which does not exist yet when this is called.
    std::function<void(const QString&)> make;
    QString reason;
};

TEST_F(LaunchctlTest, unsafeStateFoldersAreRefused)
{
    // The link leads to the fixture's own state folder, which would be accepted by itself, so that
    // case fails for being a link and for nothing else.
    const StateFolderCase cases[] = {
        {"open to others", [](const QString& dir) { QDir().mkpath(dir); ::chmod(QFile::encodeName(dir).constData(), 0755); },
         QStringLiteral("is open to other users")},
        {"a link", [this](const QString& dir) { QFile::link(m_state, dir); }, QStringLiteral("is not a folder")},
        {"someone else's",
         [](const QString& dir) {
             QDir().mkpath(dir);
             ::chmod(QFile::encodeName(dir).constData(), 0700);
             if (::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0) {
                 // Not root: the case cannot be set up and the check below is skipped.
             }
         },
         QStringLiteral("belongs to another user")},
    };
    int index = 0;
    for (const StateFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = path(QStringLiteral("state%1").arg(index++));
        c.make(dir);
        // Changing the owner takes privileges. Where the folder still belongs to the caller the
        // condition was never set up, so the case is passed over.
        if (QFileInfo(dir).ownerId() == m_uid && c.reason.contains(QStringLiteral("another user")))
            continue;
        QStringList environment = m_environment;
        // Replaces the fixture's entry instead of adding a second one, as the result of a
        // duplicate name would depend on which of them the tool reads.
        environment.replaceInStrings(QRegularExpression(QStringLiteral("^VANDRIL_LAUNCHD_STATE_DIR=.*$")),
                                     QStringLiteral("VANDRIL_LAUNCHD_STATE_DIR=") + dir);
        const ToolRun run = runTool(QStringLiteral(VANDRIL_LAUNCHCTL_PATH), {QStringLiteral("list"), kLabel}, environment);
        EXPECT_NE(run.status, 0);
        // 113 would mean that the folder had been accepted and searched for the job.
        EXPECT_NE(run.status, 113);
        EXPECT_TRUE(run.err.contains(c.reason)) << qPrintable(run.err);
        // The refusal has to come before anything is written, so not even the lock file may appear
        // in the folder.
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/lock")));
    }
}

} // namespace
} // namespace vandril::test
