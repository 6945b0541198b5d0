#include "supervisor/timing.h"

#include <QString>

#include <algorithm>

namespace vandril::launchctl {

namespace {

std::chrono::milliseconds fromVariable(const char* name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value >= 0 ? std::chrono::milliseconds(value) : fallback;
}

} // namespace

Timing Timing::fromEnvironment()
{
    const Timing defaults;
    return {fromVariable("VANDRIL_LAUNCHCTL_THROTTLE_MS", defaults.throttle),
            fromVariable("VANDRIL_LAUNCHCTL_GRACE_MS", defaults.grace)};
}

std::chrono::steady_clock::time_point nextSpawnTime(std::optional<std::chrono::steady_clock::time_point> lastSpawn,
                                                    std::chrono::milliseconds throttle,
                                                    std::chrono::steady_clock::time_point now)
{
    return lastSpawn ? std::max(now, *lastSpawn + throttle) : now;
}

} // namespace vandril::launchctl
