#include "platform/clock.h"

#include <QTimer>

#include <coroutine>
#include <utility>

namespace vandril::platform {

namespace {

// Resumes the waiting coroutine once: when the timer fires or when the owner
// is destroyed, whichever comes first.
class PauseAwaiter {
public:
    PauseAwaiter(std::chrono::milliseconds duration, const QObject* owner)
        : m_duration(duration)
        , m_hasOwner(owner != nullptr)
        , m_owner(owner)
    {
    }

    bool await_ready() const noexcept { return m_hasOwner && m_owner.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        auto done = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, timer, [waiting, done, timer] {
            if (std::exchange(*done, true))
                return;
            timer->deleteLater();
            waiting.resume();
        });
        // The owner's destructor is running: finish the pause right here, as no
        // event loop may run again to deliver anything later.
        if (m_hasOwner) {
            QObject::connect(m_owner.data(), &QObject::destroyed, timer, [waiting, done, timer] {
                if (std::exchange(*done, true))
                    return;
                delete timer;
                waiting.resume();
            });
        }
        timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_duration;
    bool m_hasOwner;
    QPointer<const QObject> m_owner;
};

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds interval, std::function<void()> tick)
    {
        m_timer.setInterval(interval);
        // Coarse timers may be coalesced with other wake-ups; Qt keeps
        // delivering them while a menu or a scroller drag runs its own loop.
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> SystemClock::pauseUnlessGone(std::chrono::milliseconds duration, const QObject* owner)
{
    co_await PauseAwaiter(duration, owner);
}

std::unique_ptr<ClockTimer> SystemClock::repeat(std::chrono::milliseconds interval, std::function<void()> tick)
{
    return std::make_unique<QtClockTimer>(interval, std::move(tick));
}

QCoro::Task<> everyIntervalWhileAlive(Clock& clock, std::chrono::milliseconds interval, QPointer<QObject> owner,
                                      std::function<QCoro::Task<>()> step)
{
    while (owner) {
        co_await clock.pauseUnlessGone(interval, owner.data());
        if (!owner)
            break;
        co_await step();
    }
}

} // namespace vandril::platform
