#include "supervisor/supervisor.h"

#include "supervisor/fd_io.h"
#include "supervisor/supervisor_loop.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vandril::launchctl {

namespace {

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

} // namespace

Result<LaunchedSupervisor> launchSupervisor(const JobDefinition& job, const StateStore& store, const Timing& timing,
                                            SupervisorClock& clock)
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
        superviseJob(job, store, timing, clock, channel[1]);
    }

    ::close(channel[1]);
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    IdentityMessage hello{};
    if (!clock.waitReadable(channel[0], std::chrono::seconds(5)) || readAll(channel[0], &hello, sizeof hello) != sizeof hello || hello.pid <= 0) {
        ::close(channel[0]);
        return Error{QStringLiteral("the job's supervisor did not start")};
    }
    return LaunchedSupervisor{{hello.pid, hello.startTime, currentBootId()}, channel[0]};
}

bool waitUntilReady(LaunchedSupervisor& launched, std::chrono::milliseconds timeout, SupervisorClock& clock)
{
    char ready = 0;
    const bool ok = clock.waitReadable(launched.readyFd, timeout) && readAll(launched.readyFd, &ready, 1) == 1
        && ready == kSupervisorReady;
    ::close(launched.readyFd);
    launched.readyFd = -1;
    return ok;
}

} // namespace vandril::launchctl
