/*
 * Runs the command-line tool as a real child process and gives each test a private world to run it
 * in. SetUp builds a temporary home, a state folder and an environment pointing at both; the
 * launchctl helper passes that environment to runTool, which collects output, status and timing.
 * Helpers then read pids from the tool's text and look at /proc to see what really runs. Two
 * environment entries, the state folder for supervisors and a marker for jobs, let TearDown find
 * processes that outlived their bootout.
 */
#include "launchctl_fixture.h"

#include "supervisor/job_record.h"
#include "supervisor/process_identity.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/property_list.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vandril::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Returns a default ToolRun, with status -1, when the pipes or the spawn fail, and records a test
// failure, so callers need no check of their own.
ToolRun runTool(const QString& program, const QStringList& arguments, const QStringList& environment,
                std::chrono::milliseconds timeout)
{
    ToolRun run;
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original descriptors out of the child; only the copies made by dup2
    // below survive there, as its stdout and stderr.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    std::vector<QByteArray> argStorage{QFile::encodeName(program)};
    for (const QString& arg : arguments)
        argStorage.push_back(QFile::encodeName(arg));
    std::vector<QByteArray> envStorage;
    for (const QString& entry : environment)
        envStorage.push_back(QFile::encodeName(entry));
    // The pointers lead into argStorage and envStorage, so neither vector may change or go away
    // before the spawn.
    std::vector<char*> argv;
    for (QByteArray& arg : argStorage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& entry : envStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const auto started = Clock::now();
    pid_t pid = -1;
    // The path is used as given, with no PATH search. The error comes back as the return value,
    // not in errno.
    const int spawnError = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    // The parent must give up its write ends next, or the reads below would never reach end of
    // file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawnError != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ADD_FAILURE() << "cannot run " << qPrintable(program) << ": " << std::strerror(spawnError);
        return run;
    }

    QByteArray out;
    QByteArray err;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* buffers[2] = {&out, &err};
    int open = 2;
    const auto deadline = started + timeout;
    // Both pipes are drained together, so a child that fills one while the other is silent cannot
    // block. The loop ends at end of file on both, not when the child exits.
    while (open > 0) {
        // The remaining time is worked out anew each round, so a steady trickle of output cannot
        // stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            run.timedOut = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                buffers[i]->append(chunk, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop
                // while the other is still open.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
    // The child has not been reaped yet, so its pid cannot belong to another process, even if it
    // has already exited and only a descendant held the pipes.
    if (run.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // Death by a signal gives -1. After a time-out the status can still be a normal exit code, if
    // the tool had ended and something else kept its pipes open.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(err);
    return run;
}

namespace {

// The state letter and process group of a process, from /proc.
std::optional<std::pair<char, pid_t>> stateAndGroup(pid_t pid)
{
    // The fields start at the state letter, followed by the parent and the process group, hence
    // index 2 for the group. A process that has gone yields nothing.
    const auto fields = launchctl::procStatFields(pid);
    if (!fields || fields->size() < 3)
        return std::nullopt;
    return std::pair{fields->first().at(0), static_cast<pid_t>(fields->at(2).toInt())};
}

QList<pid_t> allProcesses()
{
    QList<pid_t> pids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        // Names that are not numbers are no processes, and the test process itself is left out so
        // that no caller can match or kill it.
        if (ok && pid != ::getpid())
            pids.append(pid);
    }
    return pids;
}

} // namespace

// A zombie keeps its /proc entry until its parent reaps it, so an entry alone does not count as
// alive.
bool isProcessAlive(pid_t pid)
{
    const auto stat = stateAndGroup(pid);
    return stat && stat->first != 'Z' && stat->first != 'X';
}

QList<pid_t> processesInGroup(pid_t group)
{
    QList<pid_t> members;
    for (const pid_t pid : allProcesses()) {
        const auto stat = stateAndGroup(pid);
        if (stat && stat->second == group && stat->first != 'Z')
            members.append(pid);
    }
    return members;
}

QList<pid_t> processesWithEnvironment(const QByteArray& entry)
{
    QList<pid_t> matches;
    for (const pid_t pid : allProcesses()) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Entries are separated by NUL and compared whole, so a path ending in "ab" does not match
        // one ending in "a". The file shows the environment given at exec; processes whose file
        // cannot be opened are passed over.
        if (file.readAll().split('\0').contains(entry) && isProcessAlive(pid))
            matches.append(pid);
    }
    return matches;
}

std::optional<pid_t> pidInListing(const QString& listing)
{
    // Anchored to a whole line with a single tab, so a program argument, which is indented by two,
    // cannot be taken for the pid.
    static const QRegularExpression pidLine(QStringLiteral("\n\t\"PID\" = (\\d+);\n"));
    const auto match = pidLine.match(listing);
    if (!match.hasMatch())
        return std::nullopt;
    return static_cast<pid_t>(match.captured(1).toInt());
}

void LaunchctlTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    m_uid = ::getuid();
    m_home = m_root.filePath(QStringLiteral("home"));
    m_state = m_root.filePath(QStringLiteral("state"));
    m_marker = m_root.path();
    m_agents = platform::Folders::forHome(m_home).launchAgents;
    // Files the tests write are writable by the caller alone, as a trusted
    // LaunchAgent must be, whatever umask the tests were started with.
    m_savedUmask = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(m_agents));
    ASSERT_EQ(::mkdir(QFile::encodeName(m_state).constData(), 0700), 0);

    // The caller's own session must not leak in: no runtime or config folder
    // of the real user, no override from an outer run.
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    // The three kinds of names are dropped before the fixture adds its own values, so no name
    // appears twice with different contents.
    for (const QString& name : inherited.keys()) {
        if (name == QLatin1String("HOME") || name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("VANDRIL_")))
            continue;
        m_environment.append(name + QLatin1Char('=') + inherited.value(name));
    }
    m_environment << QStringLiteral("HOME=") + m_home << QStringLiteral("VANDRIL_LAUNCHD_STATE_DIR=") + m_state
                  << QStringLiteral("VANDRIL_LAUNCHCTL_THROTTLE_MS=%1").arg(kThrottle.count())
                  << QStringLiteral("VANDRIL_LAUNCHCTL_GRACE_MS=%1").arg(kGrace.count());
}

void LaunchctlTest::TearDown()
{
    // Labels come from the records, not the file names. A record that cannot be read is skipped
    // here, and its processes are left to the search below.
    const QDir jobs(m_state + QStringLiteral("/jobs"));
    for (const QString& name : jobs.entryList({QStringLiteral("*.job")}, QDir::Files)) {
        const auto bytes = platform::files::readFile(jobs.filePath(name));
        if (const auto record = bytes ? launchctl::deserializeRecord(*bytes) : std::nullopt)
            (void)launchctl(QStringList{QStringLiteral("bootout"), target(record->definition.label)});
    }
    // Two searches are needed because jobs do not get the state folder variable; they carry only
    // the marker that writeAgent adds.
    QList<pid_t> strays = straySupervisors();
    strays += processesWithEnvironment(QByteArray("VANDRIL_TEST_MARK=") + QFile::encodeName(m_marker));
    // Killed before the check reports them, so a failing test leaves nothing running for the next
    // one.
    for (const pid_t pid : strays)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(strays.isEmpty()) << strays.size() << " processes outlived the test's bootouts";
    ::umask(m_savedUmask);
}

ToolRun LaunchctlTest::launchctl(const QStringList& arguments) const
{
    return runTool(QStringLiteral(VANDRIL_LAUNCHCTL_PATH), arguments, m_environment);
}

QString LaunchctlTest::domain() const
{
    return QStringLiteral("gui/%1").arg(m_uid);
}

QString LaunchctlTest::target(const QString& label) const
{
    return domain() + QLatin1Char('/') + label;
}

QString LaunchctlTest::path(const QString& relative) const
{
    return m_root.filePath(relative);
}

// The label overrides any in the plist, while the marker is merged into the caller's
// EnvironmentVariables. Failures are recorded with EXPECT, as ASSERT cannot be used in a function
// that returns a value.
QString LaunchctlTest::writeAgent(const QString& label, QVariantMap plist) const
{
    plist.insert(QStringLiteral("Label"), label);
    QVariantMap environment = plist.value(QStringLiteral("EnvironmentVariables")).toMap();
    environment.insert(QStringLiteral("VANDRIL_TEST_MARK"), m_marker);
    plist.insert(QStringLiteral("EnvironmentVariables"), environment);
    const auto xml = platform::writeXmlPropertyList(plist);
    EXPECT_TRUE(xml.ok());
    const QString file = m_agents + QLatin1Char('/') + label + QStringLiteral(".plist");
    EXPECT_TRUE(platform::files::writeFile(file, xml.ok() ? xml.value() : QByteArray()).ok());
    return file;
}

QString LaunchctlTest::writeShellAgent(const QString& label, const QString& script, QVariantMap extra) const
{
    extra.insert(QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    return writeAgent(label, extra);
}

// Empty both for a job that is not loaded and for one that is loaded but idle; tests that must
// tell them apart check the status of the list command.
std::optional<pid_t> LaunchctlTest::runningPid(const QString& label) const
{
    const ToolRun run = launchctl({QStringLiteral("list"), label});
    return run.status == 0 ? pidInListing(run.out) : std::nullopt;
}

std::optional<pid_t> LaunchctlTest::supervisorPid(const QString& label) const
{
    static const QRegularExpression line(QStringLiteral("\n\tsupervisor pid = (\\d+)\n"));
    const auto match = line.match(launchctl({QStringLiteral("print"), target(label)}).out);
    if (!match.hasMatch())
        return std::nullopt;
    return static_cast<pid_t>(match.captured(1).toInt());
}

// Matches whatever was started with this test's state folder, which includes a launchctl command
// that is still running.
QList<pid_t> LaunchctlTest::straySupervisors() const
{
    return processesWithEnvironment(QByteArray("VANDRIL_LAUNCHD_STATE_DIR=") + QFile::encodeName(m_state));
}

} // namespace vandril::test
