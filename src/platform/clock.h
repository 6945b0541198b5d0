#pragma once

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace vandril::platform {

// A repeating timer handed out by a clock; it stops when destroyed.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// The one source of time: monotonic readings, pauses in waiting loops and
// repeating timers. Tests swap in a clock whose time only moves when the code
// waits or the test says so.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    [[nodiscard]] virtual TimePoint now() const = 0;
    // The wall time, for what people read (log stamps, "written since"):
    // never for measuring spans, which `now()` does.
    [[nodiscard]] virtual QDateTime wallNow() const = 0;

    // Waits without blocking the main thread. With an `owner`, the wait ends
    // early when the owner is destroyed, so that a loop that lives as long as
    // its owner finishes with it instead of sleeping on.
    virtual QCoro::Task<> pauseUnlessGone(std::chrono::milliseconds duration, const QObject* owner) = 0;
    QCoro::Task<> pause(std::chrono::milliseconds duration) { return pauseUnlessGone(duration, nullptr); }

    // Calls `tick` every `interval` until the returned timer is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> repeat(std::chrono::milliseconds interval,
                                                             std::function<void()> tick) = 0;
};

// Real time on the Qt event loop.
class SystemClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
    [[nodiscard]] QDateTime wallNow() const override { return QDateTime::currentDateTime(); }
    QCoro::Task<> pauseUnlessGone(std::chrono::milliseconds duration, const QObject* owner) override;
    [[nodiscard]] std::unique_ptr<ClockTimer> repeat(std::chrono::milliseconds interval,
                                                     std::function<void()> tick) override;
};

// Runs `step` every `interval` for as long as `owner` lives, one step at a
// time: the first after one interval, the next one interval after the last
// has finished. Holds the owner weakly and ends at the first wake-up after it
// is gone. `clock` must outlive the owner.
QCoro::Task<> everyIntervalWhileAlive(Clock& clock, std::chrono::milliseconds interval, QPointer<QObject> owner,
                                      std::function<QCoro::Task<>()> step);

} // namespace vandril::platform
