#pragma once

#include <chrono>

namespace vandril::launchctl {

// The service manager's time. It is a synchronous program, so its waits
// block; they all go through here so that tests can run them on a clock that
// only moves when waited on.
class SupervisorClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SupervisorClock() = default;
    [[nodiscard]] virtual TimePoint now() const = 0;
    // The time people read, for what others compare with files' times (a
    // process's start against its output file's last change).
    [[nodiscard]] virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Waits until `fd` can be read or `timeout` has passed; true when it can.
    [[nodiscard]] virtual bool waitReadable(int fd, std::chrono::milliseconds timeout) = 0;
};

// Real time.
class SystemSupervisorClock final : public SupervisorClock {
public:
    [[nodiscard]] TimePoint now() const override;
    [[nodiscard]] std::chrono::system_clock::time_point wallNow() const override;
    void sleep(std::chrono::milliseconds duration) override;
    [[nodiscard]] bool waitReadable(int fd, std::chrono::milliseconds timeout) override;
};

} // namespace vandril::launchctl
