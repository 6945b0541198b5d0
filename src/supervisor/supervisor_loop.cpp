#include "supervisor/supervisor_loop.h"

#include "supervisor/fd_io.h"
#include "supervisor/job_spawn.h"
#include "supervisor/owned_record.h"
#include "supervisor/process_identity.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace vandril::launchctl {

namespace {

using TimePoint = SupervisorClock::TimePoint;

// How often an idle supervisor checks that it still owns its job record, so
// that one whose state folder was wiped does not run on forever.
constexpr std::chrono::seconds kOwnershipCheckInterval{2};

class Supervisor {
public:
    Supervisor(JobDefinition job, StateStore store, Timing timing, SupervisorClock& clock)
        : m_job(std::move(job)), m_timing(timing), m_clock(clock), m_self(::getpid()),
          m_record(std::move(store), m_job.label, m_self), m_nextOwnershipCheck(clock.now() + kOwnershipCheckInterval)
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
    Timing m_timing;
    SupervisorClock& m_clock;
    pid_t m_self;
    OwnedRecord m_record;
    int m_signalFd = -1;
    ProcessIdentity m_child;
    Stopping m_stopping = Stopping::No;
    bool m_unloading = false;
    std::optional<TimePoint> m_killAt;
    std::optional<TimePoint> m_restartAt;
    std::optional<TimePoint> m_lastSpawn;
    TimePoint m_nextOwnershipCheck;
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
    writeAll(readyFd, &kSupervisorReady, 1);
    ::close(readyFd);

    for (;;) {
        if (m_unloading && !m_child.isSet())
            finish();
        if (m_clock.waitReadable(m_signalFd, std::chrono::milliseconds(nextTimeoutMs())))
            handleSignals();
        handleTimers();
    }
}

// Once the record is no longer ours the job is unloaded: whoever took the
// record (or wiped the state) no longer counts on this supervisor.
bool Supervisor::update(const std::function<void(JobRecord&)>& change)
{
    if (m_record.update(change))
        return true;
    beginUnload();
    return false;
}

void Supervisor::spawn()
{
    m_restartAt.reset();
    m_lastSpawn = m_clock.now();
    // Before the process can write anything.
    const qint64 startedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.wallNow().time_since_epoch()).count();
    const SpawnOutcome outcome = spawnJobProcess(m_job, m_self);

    if (outcome.failed) {
        update([&](JobRecord& r) {
            r.runs += outcome.pid > 0 ? 1 : 0;
            r.process = {};
            if (outcome.pid > 0) {
                r.lastWaitStatus = outcome.waitStatus;
                r.lastStartMs = startedMs;
            }
            r.lastSpawnError = outcome.message;
            r.lastSpawnErrno = outcome.error;
        });
        if (outcome.pid > 0 && !m_unloading && m_job.keepAlive.shouldRestart(outcome.waitStatus))
            scheduleRestart();
        return;
    }

    m_child = ProcessIdentity::of(outcome.pid);
    if (!m_child.isSet())
        m_child = {outcome.pid, 0, currentBootId()};
    update([&](JobRecord& r) {
        r.runs += 1;
        r.process = m_child;
        r.lastStartMs = startedMs;
        r.lastSpawnError.clear();
        r.lastSpawnErrno = 0;
    });
}

void Supervisor::scheduleRestart()
{
    m_restartAt = nextSpawnTime(m_lastSpawn, m_timing.throttle, m_clock.now());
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
    m_killAt = m_clock.now() + m_timing.grace;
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
    const auto now = m_clock.now();
    if (m_killAt && now >= *m_killAt && m_child.isSet()) {
        ::kill(m_job.abandonProcessGroup ? m_child.pid : -m_child.pid, SIGKILL);
        m_killAt.reset();
    }
    if (m_restartAt && now >= *m_restartAt && !m_child.isSet() && !m_unloading)
        spawn();
    if (now >= m_nextOwnershipCheck) {
        m_nextOwnershipCheck = now + kOwnershipCheckInterval;
        if (!m_record.recheck())
            beginUnload();
    }
}

int Supervisor::nextTimeoutMs() const
{
    TimePoint next = m_nextOwnershipCheck;
    if (m_killAt)
        next = std::min(next, *m_killAt);
    if (m_restartAt && !m_unloading)
        next = std::min(next, *m_restartAt);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - m_clock.now());
    return static_cast<int>(std::clamp<qint64>(wait.count(), 0, 60'000));
}

void Supervisor::finish()
{
    m_record.release();
    ::_exit(0);
}

} // namespace

void superviseJob(JobDefinition job, StateStore store, Timing timing, SupervisorClock& clock, int readyFd)
{
    Supervisor(std::move(job), std::move(store), timing, clock).run(readyFd);
}

} // namespace vandril::launchctl
