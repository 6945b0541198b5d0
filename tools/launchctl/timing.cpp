#include "timing.h"

#include <QString>

namespace vandril::launchctl {

namespace {

std::chrono::milliseconds fromVariable(const char* name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    // Unset, non-numeric and negative values give the fallback; 0 is accepted and means no wait.
    return ok && value >= 0 ? std::chrono::milliseconds(value) : fallback;
}

} // namespace

Timing Timing::fromEnvironment()
{
    const Timing defaults;
    return {fromVariable("VANDRIL_LAUNCHCTL_THROTTLE_MS", defaults.throttle),
            fromVariable("VANDRIL_LAUNCHCTL_GRACE_MS", defaults.grace)};
}

} // namespace vandril::launchctl
