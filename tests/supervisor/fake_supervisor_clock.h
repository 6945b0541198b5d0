#pragma once

#include "supervisor/supervisor_clock.h"

#include <functional>

namespace vandril::test {

// Virtual time for the service manager's waits: a wait moves the time on by
// its length and returns at once, after `onWait` has had the chance to change
// the world the waiting code looks at.
class FakeSupervisorClock final : public launchctl::SupervisorClock {
public:
    [[nodiscard]] TimePoint now() const override { return m_now; }
    [[nodiscard]] std::chrono::system_clock::time_point wallNow() const override
    {
        return std::chrono::system_clock::time_point(m_now.time_since_epoch());
    }
    void sleep(std::chrono::milliseconds duration) override { pass(duration); }
    [[nodiscard]] bool waitReadable(int, std::chrono::milliseconds timeout) override
    {
        pass(timeout);
        return false;
    }

    [[nodiscard]] std::chrono::milliseconds waited() const { return m_waited; }

    std::function<void()> onWait;

private:
    void pass(std::chrono::milliseconds duration)
    {
        m_now += duration;
        m_waited += duration;
        if (onWait)
            onWait();
    }

    TimePoint m_now{std::chrono::hours(1000)};
    std::chrono::milliseconds m_waited{0};
};

} // namespace vandril::test
