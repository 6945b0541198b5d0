#include "supervisor/supervisor_clock.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <thread>

namespace vandril::launchctl {

SupervisorClock::TimePoint SystemSupervisorClock::now() const
{
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemSupervisorClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

void SystemSupervisorClock::sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

bool SystemSupervisorClock::waitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, POLLIN, 0};
    const auto deadline = now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
        const int n = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000)));
        if (n > 0)
            return (entry.revents & (POLLIN | POLLHUP)) != 0;
        // A signal cut the wait short: wait out the rest.
        if (n < 0 && errno == EINTR && now() < deadline)
            continue;
        if (n == 0 && now() < deadline)
            continue;
        return false;
    }
}

} // namespace vandril::launchctl
