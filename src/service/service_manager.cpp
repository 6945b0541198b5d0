#include "service/service_manager.h"

#include "platform/clock.h"

namespace vandril::service {

QCoro::Task<> ManagerWaits::pauseWhileOwned(std::chrono::milliseconds pause) const
{
    if (ownerGone())
        co_return;
    co_await clock->pauseUnlessGone(pause, owner.data());
}

QCoro::Task<ManagerWaits::StartOutcome> ManagerWaits::loadUntilRunning(QString launchAgentFile, int attempts,
                                                                      std::chrono::milliseconds pause) const
{
    // Works on its own copy: the caller may be gone when a step returns.
    const ManagerWaits waits = *this;
    StartOutcome outcome;
    for (int attempt = 1; attempt <= attempts && !waits.ownerGone(); ++attempt) {
        outcome.lastLoad = co_await waits.manager->load(launchAgentFile);
        if (outcome.lastLoad.unreachable())
            break;
        if ((co_await waits.manager->state()).running) {
            outcome.started = true;
            break;
        }
        const ManagerReply started = co_await waits.manager->start();
        if (started.ok() && (co_await waits.manager->state()).running) {
            outcome.started = true;
            break;
        }
        // No pause follows the last attempt: 20 attempts with 500 ms between them pause 19 times,
        // 9.5 seconds in all.
        if (attempt < attempts)
            co_await waits.pauseWhileOwned(pause);
    }
    co_return outcome;
}

QCoro::Task<bool> ManagerWaits::waitUntil(bool running, int checks, std::chrono::milliseconds pause,
                                          bool settleFirst) const
{
    const ManagerWaits waits = *this;
    for (int check = 0; check < checks && !waits.ownerGone(); ++check) {
        if (settleFirst)
            co_await waits.pauseWhileOwned(pause);
        if (waits.ownerGone())
            break;
        const JobState job = co_await waits.manager->state();
        // A manager that did not answer will not answer the next look either,
        // and each look waits out its time-out.
        if (job.unanswered)
            co_return false;
        if (job.running == running)
            co_return true;
        if (!settleFirst)
            co_await waits.pauseWhileOwned(pause);
    }
    co_return false;
}

} // namespace vandril::service
