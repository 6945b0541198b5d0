#include "service/service_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http_client.h"
#include "service/launch_agent.h"

#include <QPointer>

// What the controller knows between operations: the service manager's view
// of the job every poll, and whether a running server still answers.
namespace vandril::service {

using namespace std::chrono_literals;
using platform::detach;

namespace {

constexpr auto kHealthRequestTimeout = 2s;
constexpr auto kHealthRetryPause = 500ms;
// Two polls in a row (about 6 s): one slow answer is not a hang.
constexpr int kMissedChecksUntilNotResponding = 2;

} // namespace

QCoro::Task<> ServiceController::refreshStatus()
{
    QPointer<ServiceController> self(this);
    const ServiceManagerPointer manager = m_manager;
    const JobState job = co_await manager->state();
    if (!self)
        co_return;
    const qint64 pid = job.running ? job.pid : 0;
    const bool isRunningNow = job.running;
    setIsRunning(isRunningNow);
    setStartAtLoginValue(agentRunsAtLoad());
    // A stale error disappears once the service runs and nothing is in
    // progress; a crash loop caught between two crashes is not running, so
    // the same process must be seen twice.
    if (isRunningNow && pid == m_refreshedPid && !m_state.working && !m_state.lastError.isEmpty() && !m_lastErrorKept)
        setLastError(QString());
    m_refreshedPid = pid;
    Q_EMIT statusRefreshed();
}

void ServiceController::onManagerChanged()
{
    m_changedSinceRead = true;
    if (!m_followingChanges)
        detach(followChanges());
}

QCoro::Task<> ServiceController::followChanges()
{
    // Changes come in bursts (a restart is "activating", then "active"), and
    // reads that overlap may answer in any order: one read at a time, and
    // one more after the last change, so that the last word is always a
    // read that began after the last change.
    QPointer<ServiceController> self(this);
    m_followingChanges = true;
    while (m_changedSinceRead) {
        m_changedSinceRead = false;
        co_await refreshStatus();
        if (!self)
            co_return;
    }
    m_followingChanges = false;
}

QUrl ServiceController::healthURL() const
{
    return QUrl(QLatin1String("http://127.0.0.1:") + QString::number(launchAgentPort()) + QLatin1String("/api/v1/health"),
                QUrl::StrictMode);
}

QCoro::Task<> ServiceController::pollOnce()
{
    QPointer<ServiceController> self(this);
    co_await refreshStatus();
    if (self)
        co_await probeHealth();
}

QCoro::Task<> ServiceController::probeHealth()
{
    QPointer<ServiceController> self(this);
    if (!m_state.running || m_state.working) {
        m_missedHealthChecks = 0;
        setIsResponding(true);
        co_return;
    }
    const QUrl url = healthURL();
    const bool answered = url.isValid() && (co_await m_env.services.http->get(url, kHealthRequestTimeout)).has_value();
    if (!self)
        co_return;
    m_missedHealthChecks = answered ? 0 : m_missedHealthChecks + 1;
    // A server that stopped meanwhile is not "not responding".
    setIsResponding(!m_state.running || m_missedHealthChecks < kMissedChecksUntilNotResponding);
}

QCoro::Task<bool> ServiceController::waitForHealth(double timeoutSeconds)
{
    if (!(timeoutSeconds > 0))
        co_return false;
    const QUrl url = healthURL();
    if (!url.isValid())
        co_return false;
    platform::HttpClient* http = m_env.services.http;
    platform::Clock* clock = m_env.services.clock;
    const ServiceManagerPointer manager = m_manager;
    const auto deadline = clock->now() + std::chrono::milliseconds(static_cast<qint64>(timeoutSeconds * 1000.0));
    while (clock->now() < deadline) {
        // Never past the deadline, however slow the server.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock->now());
        const auto response = co_await http->get(url, std::min<std::chrono::milliseconds>(kHealthRequestTimeout, left));
        if (response) {
            // Any answer from our server counts, an error status included. An
            // answer while our job is not running comes from another program
            // holding the port: greeting the user with "running" would be a lie.
            co_return (co_await manager->state()).running;
        }
        co_await clock->pause(kHealthRetryPause);
    }
    co_return false;
}

QCoro::Task<bool> ServiceController::refreshStatusAndHealth(double timeoutSeconds)
{
    QPointer<ServiceController> self(this);
    platform::Clock* clock = m_env.services.clock;
    const auto started = clock->now();
    const auto budget = std::chrono::milliseconds(static_cast<qint64>(std::max(timeoutSeconds, 0.0) * 1000.0));
    const QUrl url = healthURL();
    // Asked while the manager is asked (the task runs at once), as the poll
    // asks right after it: an answer counts only when the job turns out to
    // run. waitForHealth() would ask the manager a second time.
    std::optional<QCoro::Task<std::optional<platform::HttpResponse>>> answer;
    if (url.isValid() && budget > 0ms)
        answer.emplace(m_env.services.http->get(url, std::min<std::chrono::milliseconds>(kHealthRequestTimeout, budget)));
    co_await refreshStatus();
    const bool answered = answer && (co_await std::move(*answer)).has_value();
    if (!self)
        co_return false;
    if (!m_state.running || answered)
        co_return true;
    // Not yet listening, say, after a restart: asked again until the time is up.
    const auto left = budget - std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - started);
    co_return left > 0ms && co_await waitForHealth(double(left.count()) / 1000.0);
}

} // namespace vandril::service
