#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <algorithm>
#include <coroutine>
#include <list>
#include <memory>

namespace vandril::test {

// Virtual time. A pause moves the time on by its length and returns at once,
// firing any timer that falls due on the way, so loops of many waits run in
// microseconds and tests still see how long they would have taken. With
// `holdPauses` set, pauses wait until the test moves the time with
// advance(), or until their owner is destroyed; that is how a test proves
// that nothing happens within a span of time without sleeping through it.
class FakeClock final : public platform::Clock {
public:
    FakeClock() = default;
    ~FakeClock() override
    {
        // Nothing may stay suspended forever: let every waiter run on.
        releaseAll();
    }
    Q_DISABLE_COPY_MOVE(FakeClock)

    [[nodiscard]] TimePoint now() const override { return m_now; }

    // The wall time moves with the monotonic time; a test sets where it
    // stands (or jumps it) with setWallTime().
    [[nodiscard]] QDateTime wallNow() const override
    {
        return m_wallAtStart.addMSecs(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_wallStart).count());
    }
    void setWallTime(const QDateTime& wall)
    {
        m_wallAtStart = wall;
        m_wallStart = m_now;
    }

    QCoro::Task<> pauseUnlessGone(std::chrono::milliseconds duration, const QObject* owner) override
    {
        pauses.append(duration);
        if (!holdPauses) {
            advance(duration);
            co_return;
        }
        co_await Hold{this, m_now + duration, owner};
    }

    [[nodiscard]] std::unique_ptr<platform::ClockTimer> repeat(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) override
    {
        return std::make_unique<Timer>(this, interval, std::move(tick));
    }

    // Moves the time on, resuming held pauses and firing timers in the order
    // they fall due.
    void advance(std::chrono::milliseconds duration)
    {
        const TimePoint target = m_now + duration;
        while (true) {
            auto waiter = std::min_element(m_waiters.begin(), m_waiters.end(),
                                           [](const auto& a, const auto& b) { return a->due < b->due; });
            auto timer = std::min_element(m_timers.begin(), m_timers.end(),
                                          [](const Timer* a, const Timer* b) { return a->due < b->due; });
            const bool waiterDue = waiter != m_waiters.end() && (*waiter)->due <= target;
            const bool timerDue = timer != m_timers.end() && (*timer)->due <= target;
            if (!waiterDue && !timerDue)
                break;
            if (waiterDue && (!timerDue || (*waiter)->due <= (*timer)->due)) {
                std::shared_ptr<Waiter> w = *waiter;
                m_now = std::max(m_now, w->due);
                resume(w);
            } else {
                Timer* t = *timer;
                m_now = std::max(m_now, t->due);
                t->due = m_now + t->interval;
                t->tick();
            }
        }
        m_now = std::max(m_now, target);
    }

    // Ends every held pause now, whatever its length.
    void releaseAll()
    {
        while (!m_waiters.empty())
            resume(m_waiters.front());
    }

    [[nodiscard]] int heldPauses() const { return static_cast<int>(m_waiters.size()); }

    bool holdPauses = false;
    QList<std::chrono::milliseconds> pauses;

private:
    struct Waiter {
        TimePoint due;
        std::coroutine_handle<> handle;
        bool done = false;
    };

    struct Hold {
        FakeClock* clock;
        TimePoint due;
        const QObject* owner;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto waiter = std::make_shared<Waiter>(Waiter{due, handle});
            clock->m_waiters.push_back(waiter);
            if (owner) {
                QObject::connect(owner, &QObject::destroyed, [c = clock, waiter] {
                    if (!waiter->done)
                        c->resume(waiter);
                });
            }
        }
        void await_resume() const noexcept {}
    };

    class Timer final : public platform::ClockTimer {
    public:
        Timer(FakeClock* clock, std::chrono::milliseconds every, std::function<void()> fn)
            : due(clock->m_now + every)
            , interval(every)
            , tick(std::move(fn))
            , m_clock(clock)
        {
            m_clock->m_timers.push_back(this);
        }
        ~Timer() override { m_clock->m_timers.remove(this); }
        Q_DISABLE_COPY_MOVE(Timer)

        TimePoint due;
        std::chrono::milliseconds interval;
        std::function<void()> tick;

    private:
        FakeClock* m_clock;
    };

    // By value: removing the waiter from the list must not end its life.
    void resume(std::shared_ptr<Waiter> waiter)
    {
        if (std::exchange(waiter->done, true))
            return;
        m_waiters.remove(waiter);
        waiter->handle.resume();
    }

    TimePoint m_now = TimePoint(std::chrono::hours(1000));
    TimePoint m_wallStart = m_now;
    QDateTime m_wallAtStart = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    std::list<std::shared_ptr<Waiter>> m_waiters;
    std::list<Timer*> m_timers;
};

} // namespace vandril::test
