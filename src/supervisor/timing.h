#pragma once

#include <chrono>
#include <optional>

namespace vandril::launchctl {

// How long the service manager waits between spawns of one job and how long
// a job gets to exit after SIGTERM. The commands take it as given; tests that
// run them in their own process set it directly.
struct Timing {
    std::chrono::milliseconds throttle{10'000};
    std::chrono::milliseconds grace{5'000};

    // For the program's entry point only: tests that start the tool as a
    // process of its own, and can reach it no other way, shorten both through
    // VANDRIL_LAUNCHCTL_THROTTLE_MS and VANDRIL_LAUNCHCTL_GRACE_MS.
    [[nodiscard]] static Timing fromEnvironment();
};

// When a job whose process ended (and is to be kept alive) starts again: one
// throttle interval after its last start, or now if that has passed or it
// never started. A program that dies at once is thus not respawned in a
// tight loop.
[[nodiscard]] std::chrono::steady_clock::time_point nextSpawnTime(
    std::optional<std::chrono::steady_clock::time_point> lastSpawn, std::chrono::milliseconds throttle,
    std::chrono::steady_clock::time_point now);

} // namespace vandril::launchctl
