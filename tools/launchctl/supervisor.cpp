#include "supervisor.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vandril::launchctl {

namespace {

using Clock = std::chrono::steady_clock;

// The search path a job gets unless its own environment sets one.
constexpr char kDefaultPath[] = "/usr/bin:/bin:/usr/sbin:/sbin";
// How often an idle supervisor checks that it still owns its job record, so
// that one whose state folder was wiped does not run on forever.
constexpr std::chrono::seconds kOwnershipCheckInterval{2};

struct IdentityMessage {
    pid_t pid;
    quint64 startTime;
};

enum class SpawnStage : int { Session, Stdin, Stdout, Stderr, WorkingDirectory, Exec };

struct SpawnFailure {
    SpawnStage stage;
    int error;
};

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; returns how many arrived before end of file.
size_t readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void closeDescriptorsFrom(int first, int keep)
{
    if (keep >= first) {
        if (keep > first && ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0) != 0) {
            for (int fd = first; fd < keep; ++fd)
                ::close(fd);
        }
        first = keep + 1;
    }
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    // Kernels before close_range: walk what is open.
    std::vector<int> open;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd >= first && fd != ::dirfd(dir))
                open.push_back(fd);
        }
        ::closedir(dir);
    }
    for (const int fd : open)
        ::close(fd);
}

// The supervisor must not hold on to anything of the command that started
// it: whoever ran that command reads its output until end of file.
void detachFromCaller(int keep)
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO && null != keep)
            ::close(null);
    }
    closeDescriptorsFrom(STDERR_FILENO + 1, keep);
    if (::chdir("/") != 0) {
        // Nothing depends on the folder; staying put only keeps it busy.
    }
}

QString spawnFailureText(const SpawnFailure& failure, const JobDefinition& job)
{
    QString what;
    switch (failure.stage) {
    case SpawnStage::Session:
        what = QStringLiteral("cannot start a new session");
        break;
    case SpawnStage::Stdin:
        what = QStringLiteral("cannot open /dev/null");
        break;
    case SpawnStage::Stdout:
        what = QStringLiteral("cannot open StandardOutPath ") + job.standardOutPath;
        break;
    case SpawnStage::Stderr:
        what = QStringLiteral("cannot open StandardErrorPath ") + job.standardErrorPath;
        break;
    case SpawnStage::WorkingDirectory:
        what = QStringLiteral("cannot change to WorkingDirectory ") + job.workingDirectory;
        break;
    case SpawnStage::Exec:
        what = QStringLiteral("cannot execute ") + job.program;
        break;
    }
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failure.error));
}

// Everything the forked child needs, prepared before fork so that the child
// only makes system calls.
struct ExecPlan {
    std::vector<QByteArray> candidates; // executable paths to try in order
    std::vector<QByteArray> argStorage;
    std::vector<QByteArray> envStorage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    QByteArray stdoutPath;
    QByteArray stderrPath;
    QByteArray workingDirectory;
};

QMap<QString, QString> jobEnvironment(const JobDefinition& job)
{
    // A job sees the same small environment whoever loaded it (the app or the
    // login autostart), topped up by its own EnvironmentVariables.
    QMap<QString, QString> env;
    const passwd* pw = ::getpwuid(::getuid());
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() && pw)
        home = QFile::decodeName(pw->pw_dir);
    env.insert(QStringLiteral("HOME"), home);
    if (pw) {
        env.insert(QStringLiteral("USER"), QFile::decodeName(pw->pw_name));
        env.insert(QStringLiteral("LOGNAME"), QFile::decodeName(pw->pw_name));
        env.insert(QStringLiteral("SHELL"), pw->pw_shell && *pw->pw_shell ? QFile::decodeName(pw->pw_shell)
                                                                          : QStringLiteral("/bin/sh"));
    }
    env.insert(QStringLiteral("PATH"), QString::fromLatin1(kDefaultPath));
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

ExecPlan makeExecPlan(const JobDefinition& job)
{
    ExecPlan plan;
    const QMap<QString, QString> env = jobEnvironment(job);
    const QByteArray program = QFile::encodeName(job.program);
    if (program.contains('/')) {
        plan.candidates.push_back(program);
    } else {
        for (const QString& dir : env.value(QStringLiteral("PATH")).split(QLatin1Char(':'))) {
            const QByteArray base = dir.isEmpty() ? QByteArray(".") : QFile::encodeName(dir);
            plan.candidates.push_back(base + '/' + program);
        }
    }
    for (const QString& arg : job.arguments)
        plan.argStorage.push_back(QFile::encodeName(arg));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        plan.envStorage.push_back(QFile::encodeName(it.key()) + '=' + QFile::encodeName(it.value()));
    for (QByteArray& arg : plan.argStorage)
        plan.argv.push_back(arg.data());
    plan.argv.push_back(nullptr);
    for (QByteArray& entry : plan.envStorage)
        plan.envp.push_back(entry.data());
    plan.envp.push_back(nullptr);
    plan.stdoutPath = QFile::encodeName(job.standardOutPath);
    plan.stderrPath = QFile::encodeName(job.standardErrorPath);
    plan.workingDirectory = job.workingDirectory.isEmpty() ? QByteArray("/") : QFile::encodeName(job.workingDirectory);
    return plan;
}

[[noreturn]] void failSpawn(int reportFd, SpawnStage stage, int error)
{
    const SpawnFailure failure{stage, error};
    writeAll(reportFd, &failure, sizeof failure);
    ::_exit(stage == SpawnStage::Exec && error == ENOENT ? 127 : 126);
}

bool redirect(const QByteArray& path, int flags, int target)
{
    const int fd = ::open(path.isEmpty() ? "/dev/null" : path.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::dup2(fd, target) < 0)
        return false;
    ::close(fd);
    return true;
}

// Runs in the forked child: become the job's process or report why not
// through `reportFd` (close-on-exec, so a successful exec reports nothing).
[[noreturn]] void execJob(const ExecPlan& plan, pid_t supervisor, int reportFd)
{
    // A job starts with every signal at its default, whatever the command
    // that loaded it had ignored or blocked.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Its own session and process group, so that stopping the job can take
    // whatever it started along with it.
    if (::setsid() < 0)
        failSpawn(reportFd, SpawnStage::Session, errno);
    // A job must not outlive a supervisor that was killed: nobody would
    // watch it, and a fresh bootstrap would start a second copy beside it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != supervisor)
        ::_exit(126);
    // No core files: a crash-looping job restarted every few seconds would
    // fill its working folder with them.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }

    if (!redirect({}, O_RDONLY, STDIN_FILENO))
        failSpawn(reportFd, SpawnStage::Stdin, errno);
    if (!redirect(plan.stdoutPath, O_WRONLY | O_APPEND | O_CREAT, STDOUT_FILENO))
        failSpawn(reportFd, SpawnStage::Stdout, errno);
    if (!redirect(plan.stderrPath, O_WRONLY | O_APPEND | O_CREAT, STDERR_FILENO))
        failSpawn(reportFd, SpawnStage::Stderr, errno);
    if (::chdir(plan.workingDirectory.constData()) != 0)
        failSpawn(reportFd, SpawnStage::WorkingDirectory, errno);

    int error = ENOENT;
    for (const QByteArray& candidate : plan.candidates) {
        ::execve(candidate.constData(), plan.argv.data(), plan.envp.data());
        // Like a shell's search: a found-but-unusable file says more than
        // the misses around it.
        if (errno != ENOENT && errno != ENOTDIR)
            error = errno;
    }
    failSpawn(reportFd, SpawnStage::Exec, error);
}

class Supervisor {
public:
    Supervisor(JobDefinition job, StateStore store, Timing timing)
        : m_job(std::move(job)), m_store(std::move(store)), m_timing(timing), m_self(::getpid())
    {
    }

    [[noreturn]] void run(int readyFd);

private:
    enum class Stopping { No, ForRestart, ForUnload };

    bool update(const std::function<void(JobRecord&)>& change);
    void spawn();
    void scheduleRestart();
    void reapChildren();
    void onChildExit(int status);
    void onKickRequest();
    void acknowledge(quint64 seq);
    void beginStop(Stopping why);
    void beginUnload();
    void handleSignals();
    void handleTimers();
    [[nodiscard]] int nextTimeoutMs() const;
    [[noreturn]] void finish();

    JobDefinition m_job;
    StateStore m_store;
    Timing m_timing;
    pid_t m_self;
    int m_signalFd = -1;
    ProcessIdentity m_child;
    Stopping m_stopping = Stopping::No;
    bool m_unloading = false;
    bool m_orphaned = false; // our record is gone: leave the state alone
    std::optional<Clock::time_point> m_killAt;
    std::optional<Clock::time_point> m_restartAt;
    std::optional<Clock::time_point> m_lastSpawn;
    Clock::time_point m_nextOwnershipCheck = Clock::now() + kOwnershipCheckInterval;
    quint64 m_handledSeq = 0;
    quint64 m_pendingSeq = 0; // a kickstart -k to answer once the new process runs
};

void Supervisor::run(int readyFd)
{
    sigset_t handled;
    ::sigemptyset(&handled);
    for (const int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1}) {
        // An ignored signal is dropped before signalfd could see it, and an
        // ignored SIGCHLD even reaps our children behind our back; callers
        // may have left any of them ignored.
        ::signal(sig, SIG_DFL);
        ::sigaddset(&handled, sig);
    }
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    m_signalFd = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    ::prctl(PR_SET_NAME, "launchctl-sup");

    const ProcessIdentity self = ProcessIdentity::of(m_self);
    const IdentityMessage hello{m_self, self.startTime};
    writeAll(readyFd, &hello, sizeof hello);
    if (m_signalFd < 0)
        ::_exit(1);

    // Blocks until the bootstrap that forked us has recorded us (or died).
    if (update([](JobRecord&) {}) && m_job.runAtLoad)
        spawn();
    const char ready = 'R';
    writeAll(readyFd, &ready, 1);
    ::close(readyFd);

    for (;;) {
        if (m_unloading && !m_child.isSet())
            finish();
        pollfd fd{m_signalFd, POLLIN, 0};
        const int n = ::poll(&fd, 1, nextTimeoutMs());
        if (n > 0 && (fd.revents & POLLIN))
            handleSignals();
        handleTimers();
    }
}

bool Supervisor::update(const std::function<void(JobRecord&)>& change)
{
    if (m_orphaned)
        return false;
    auto lock = m_store.lock();
    std::optional<JobRecord> record;
    if (lock)
        record = m_store.readJob(m_job.label);
    if (!record || record->supervisor.pid != m_self) {
        m_orphaned = true;
        beginUnload();
        return false;
    }
    change(*record);
    (void)m_store.writeJob(*record); // a full runtime folder only costs freshness
    return true;
}

void Supervisor::spawn()
{
    m_restartAt.reset();
    m_lastSpawn = Clock::now();
    const ExecPlan plan = makeExecPlan(m_job);

    SpawnFailure failure{SpawnStage::Exec, 0};
    bool failed = false;
    int waitStatus = 0;
    int report[2];
    pid_t pid = -1;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        failure.error = errno;
        failed = true;
    } else {
        pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            execJob(plan, m_self, report[1]);
        }
        const int forkError = errno;
        ::close(report[1]);
        if (pid < 0) {
            failure.error = forkError;
            failed = true;
        } else if (readAll(report[0], &failure, sizeof failure) == sizeof failure) {
            failed = true;
            while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(report[0]);
    }

    if (failed) {
        const QString message = spawnFailureText(failure, m_job);
        update([&](JobRecord& r) {
            r.runs += pid > 0 ? 1 : 0;
            r.process = {};
            if (pid > 0)
                r.lastWaitStatus = waitStatus;
            r.lastSpawnError = message;
            r.lastSpawnErrno = failure.error;
        });
        if (pid > 0 && !m_unloading && m_job.keepAlive.shouldRestart(waitStatus))
            scheduleRestart();
        return;
    }

    m_child = ProcessIdentity::of(pid);
    if (!m_child.isSet())
        m_child = {pid, 0};
    update([&](JobRecord& r) {
        r.runs += 1;
        r.process = m_child;
        r.lastSpawnError.clear();
        r.lastSpawnErrno = 0;
    });
}

void Supervisor::scheduleRestart()
{
    const Clock::time_point earliest = m_lastSpawn ? *m_lastSpawn + m_timing.throttle : Clock::now();
    m_restartAt = std::max(Clock::now(), earliest);
}

void Supervisor::reapChildren()
{
    if (m_child.isSet()) {
        siginfo_t info{};
        // Peek first: while the exited process is an unreaped zombie its pid
        // cannot be reused, so the group kill below cannot hit a stranger.
        if (::waitid(P_PID, static_cast<id_t>(m_child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == m_child.pid) {
            if (!m_job.abandonProcessGroup)
                ::kill(-m_child.pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            onChildExit(status);
        }
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void Supervisor::onChildExit(int status)
{
    m_child = {};
    m_killAt.reset();
    const Stopping stopping = std::exchange(m_stopping, Stopping::No);
    update([&](JobRecord& r) {
        r.process = {};
        r.lastWaitStatus = status;
    });
    if (m_unloading)
        return;
    if (stopping == Stopping::ForRestart) {
        // An explicit restart is not held back by the throttle.
        spawn();
        acknowledge(m_pendingSeq);
        return;
    }
    if (m_job.keepAlive.shouldRestart(status))
        scheduleRestart();
}

void Supervisor::onKickRequest()
{
    if (m_unloading)
        return;
    quint64 seq = 0;
    bool killFirst = false;
    if (!update([&](JobRecord& r) {
            seq = r.requestSeq;
            killFirst = r.requestKill;
            r.requestKill = false;
        }))
        return;
    if (seq <= m_handledSeq)
        return;
    if (m_child.isSet()) {
        if (killFirst && m_stopping == Stopping::No)
            beginStop(Stopping::ForRestart);
        if (m_stopping == Stopping::ForRestart) {
            m_pendingSeq = std::max(m_pendingSeq, seq);
            return;
        }
        acknowledge(seq);
        return;
    }
    spawn();
    acknowledge(seq);
}

void Supervisor::acknowledge(quint64 seq)
{
    m_handledSeq = std::max(m_handledSeq, seq);
    update([&](JobRecord& r) { r.handledSeq = std::max(r.handledSeq, m_handledSeq); });
}

void Supervisor::beginStop(Stopping why)
{
    m_stopping = why;
    ::kill(m_child.pid, SIGTERM);
    m_killAt = Clock::now() + m_timing.grace;
}

void Supervisor::beginUnload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    m_restartAt.reset();
    if (!m_child.isSet())
        return;
    if (m_stopping == Stopping::No)
        beginStop(Stopping::ForUnload);
    m_stopping = Stopping::ForUnload;
}

void Supervisor::handleSignals()
{
    signalfd_siginfo info{};
    while (readAll(m_signalFd, &info, sizeof info) == sizeof info) {
        switch (static_cast<int>(info.ssi_signo)) {
        case SIGCHLD:
            reapChildren();
            break;
        case SIGUSR1:
            onKickRequest();
            break;
        default:
            beginUnload();
            break;
        }
    }
}

void Supervisor::handleTimers()
{
    const auto now = Clock::now();
    if (m_killAt && now >= *m_killAt && m_child.isSet()) {
        ::kill(m_job.abandonProcessGroup ? m_child.pid : -m_child.pid, SIGKILL);
        m_killAt.reset();
    }
    if (m_restartAt && now >= *m_restartAt && !m_child.isSet() && !m_unloading)
        spawn();
    if (now >= m_nextOwnershipCheck) {
        m_nextOwnershipCheck = now + kOwnershipCheckInterval;
        const auto record = m_store.readJob(m_job.label);
        if (!m_orphaned && (!record || record->supervisor.pid != m_self)) {
            m_orphaned = true;
            beginUnload();
        }
    }
}

int Supervisor::nextTimeoutMs() const
{
    Clock::time_point next = m_nextOwnershipCheck;
    if (m_killAt)
        next = std::min(next, *m_killAt);
    if (m_restartAt && !m_unloading)
        next = std::min(next, *m_restartAt);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return static_cast<int>(std::clamp<qint64>(wait.count(), 0, 60'000));
}

void Supervisor::finish()
{
    if (!m_orphaned) {
        auto lock = m_store.lock();
        const auto record = m_store.readJob(m_job.label);
        if (lock && record && record->supervisor.pid == m_self)
            m_store.removeJob(m_job.label);
    }
    ::_exit(0);
}

} // namespace

Result<LaunchedSupervisor> launchSupervisor(const JobDefinition& job, const StateStore& store, const Timing& timing)
{
    std::fflush(stdout);
    std::fflush(stderr);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return Error{QString::fromLocal8Bit(std::strerror(errno))};

    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        const int code = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return Error{QString::fromLocal8Bit(std::strerror(code))};
    }
    if (intermediate == 0) {
        // Double fork: the supervisor is re-parented away from the caller and,
        // not being a session leader, can never gain a controlling terminal.
        ::close(channel[0]);
        if (::setsid() < 0)
            ::_exit(1);
        const pid_t supervisor = ::fork();
        if (supervisor != 0)
            ::_exit(supervisor < 0 ? 1 : 0);
        detachFromCaller(channel[1]);
        Supervisor(job, store, timing).run(channel[1]);
    }

    ::close(channel[1]);
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    IdentityMessage hello{};
    pollfd fd{channel[0], POLLIN, 0};
    if (::poll(&fd, 1, 5'000) <= 0 || readAll(channel[0], &hello, sizeof hello) != sizeof hello || hello.pid <= 0) {
        ::close(channel[0]);
        return Error{QStringLiteral("the job's supervisor did not start")};
    }
    return LaunchedSupervisor{{hello.pid, hello.startTime}, channel[0]};
}

bool waitUntilReady(LaunchedSupervisor& launched, std::chrono::milliseconds timeout)
{
    char ready = 0;
    pollfd fd{launched.readyFd, POLLIN, 0};
    const bool ok = ::poll(&fd, 1, static_cast<int>(timeout.count())) > 0 && readAll(launched.readyFd, &ready, 1) == 1
        && ready == 'R';
    ::close(launched.readyFd);
    launched.readyFd = -1;
    return ok;
}

} // namespace vandril::launchctl
