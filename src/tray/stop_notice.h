#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Whether a stop of the server deserves a desktop notice. Pure: time comes in
// with each sample, so the decision needs no clock.
namespace vandril::app {

using NoticeClock = std::chrono::steady_clock;

// Stops closer together than this belong to one crash loop.
inline constexpr std::chrono::minutes kCrashLoopWindow{5};
// However the stops fall, no two notices come closer together than this.
inline constexpr std::chrono::minutes kMinimumNoticeGap{10};

// One look at the service, taken whenever the controller publishes a change.
struct ServiceSample {
    NoticeClock::time_point at;
    bool installed = false;
    bool running = false;
    // An operation of the app (start, stop, uninstall, port change, restart)
    // is in progress: whatever the service does now is the app's doing.
    bool working = false;
    // The service manager answered: a state it could not tell is no stop.
    bool known = true;
    // Someone asked for a stop lately (the command line's stop, say): what
    // the service does now is what they asked for.
    bool stopRequested = false;
};

struct StopNoticeMemory {
    bool wasRunning = false;
    std::optional<NoticeClock::time_point> lastUnexpectedStop;
    std::optional<NoticeClock::time_point> lastNotice;
    friend bool operator==(const StopNoticeMemory&, const StopNoticeMemory&) = default;
};

struct StopNoticeStep {
    StopNoticeMemory memory;
    bool notify = false;
};

// A notice when a service seen running is seen stopped with no operation of
// the app in progress and no stop asked for, unless that stop continues a
// crash loop (an earlier unexpected stop less than kCrashLoopWindow before)
// or the last notice is less than kMinimumNoticeGap old. A sample the manager
// could not tell changes nothing.
[[nodiscard]] StopNoticeStep decideStopNotice(const StopNoticeMemory& memory, const ServiceSample& sample);

// Why the server stopped, from what the service manager reports: its raw
// wait status (as in "LastExitStatus") when the job is still loaded.
// `loaded` false: the job was removed from the service manager.
[[nodiscard]] QString describeStop(bool loaded, std::optional<int> lastWaitStatus);

// The notice's text: what happened, then why and the server's last error
// line when known, then what the user can do.
[[nodiscard]] QString stopNoticeText(const QString& why, const QString& lastErrorLine);

} // namespace vandril::app
