#pragma once

#include <chrono>

namespace vandril::launchctl {

// How long the service manager waits between spawns of one job and how long
// a job gets to exit after SIGTERM. Tests shorten both through the
// environment (VANDRIL_LAUNCHCTL_THROTTLE_MS, VANDRIL_LAUNCHCTL_GRACE_MS).
struct Timing {
    std::chrono::milliseconds throttle{10'000};
    std::chrono::milliseconds grace{5'000};

    [[nodiscard]] static Timing fromEnvironment();
};

} // namespace vandril::launchctl
