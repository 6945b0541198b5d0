#include "platform/pauser.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <utility>
#include <memory>

#include <qcoro/qcorotimer.h>

namespace vandril::platform {

namespace {

// Resumes the waiting coroutine once: when the timer fires or when the owner
// is destroyed, whichever comes first.
class PauseAwaiter {
public:
    PauseAwaiter(std::chrono::milliseconds duration, const QObject* owner)
        : m_duration(duration)
        , m_owner(owner)
    {
    }

    bool await_ready() const noexcept { return m_owner.isNull(); }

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
        QObject::connect(m_owner.data(), &QObject::destroyed, timer, [waiting, done, timer] {
            if (std::exchange(*done, true))
                return;
            delete timer;
            waiting.resume();
        });
        timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_duration;
    QPointer<const QObject> m_owner;
};

} // namespace

QCoro::Task<> Pauser::pauseWhileAlive(std::chrono::milliseconds duration, const QObject*)
{
    co_await pause(duration);
}

QCoro::Task<> TimerPauser::pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<> TimerPauser::pauseWhileAlive(std::chrono::milliseconds duration, const QObject* owner)
{
    co_await PauseAwaiter(duration, owner);
}

} // namespace vandril::platform
