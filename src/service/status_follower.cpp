#include "service/status_follower.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/http_client.h"

#include <QPointer>

namespace vandril::service {

using namespace std::chrono_literals;
using platform::detach;

namespace {

constexpr auto kPollInterval = 3s;
constexpr auto kHealthRequestTimeout = 2s;
constexpr auto kHealthRetryPause = 500ms;
// Two polls in a row (about 6 s): one slow answer is not a hang.
constexpr int kMissedChecksUntilNotResponding = 2;

} // namespace

StatusFollower::StatusFollower(ServiceStore& store, ServiceManagerPointer manager, const platform::Services& services,
                               QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_manager(std::move(manager))
    , m_services(services)
{
    // A manager that announces changes moves the panel at once, not at the
    // next poll.
    m_manager->setChangeListener([guard = QPointer<StatusFollower>(this)] {
        if (guard)
            guard->onManagerChanged();
    });
}

StatusFollower::~StatusFollower()
{
    m_manager->setChangeListener({});
}

void StatusFollower::startPolling()
{
    detach(platform::everyIntervalWhileAlive(*m_services.clock, kPollInterval, this, [this] { return pollOnce(); }));
}

void StatusFollower::setRunning(bool value)
{
    if (!value)
        m_missedHealthChecks = 0;
    m_store.setRunning(value);
}

QCoro::Task<> StatusFollower::refreshStatus()
{
    QPointer<StatusFollower> self(this);
    const ServiceManagerPointer manager = m_manager;
    const JobState job = co_await manager->state();
    if (!self)
        co_return;
    m_store.setManagerAnswers(!job.unanswered);
    // What could not be read changes nothing: a stop seen then would be a
    // stop that never happened.
    if (job.unanswered) {
        Q_EMIT refreshed();
        co_return;
    }
    m_lastJob = job;
    const qint64 pid = job.running ? job.pid : 0;
    const bool isRunningNow = job.running;
    setRunning(isRunningNow);
    // The manager's own record wins: an enablement changed behind our back
    // (by hand, or an install cut short) is what happens at the next login.
    m_store.setStartAtLogin(job.startsAtLogin.value_or(m_store.agentRunsAtLoad()));
    m_store.setDefinition(job.masked, job.overriddenBy);
    // A stale error disappears once the service runs and nothing is in
    // progress; a crash loop caught between two crashes is not running, so
    // the same process must be seen twice.
    const ServiceState& state = m_store.state();
    if (isRunningNow && pid == m_refreshedPid && !state.working && !state.lastError.isEmpty() && !m_store.lastErrorKept())
        m_store.setLastError(QString());
    m_refreshedPid = pid;
    Q_EMIT refreshed();
}

void StatusFollower::onManagerChanged()
{
    m_changedSinceRead = true;
    if (!m_followingChanges)
        detach(followChanges());
}

QCoro::Task<> StatusFollower::followChanges()
{
    // Changes come in bursts (a restart is "activating", then "active"), and
    // reads that overlap may answer in any order: one read at a time, and
    // one more after the last change, so that the last word is always a
    // read that began after the last change.
    QPointer<StatusFollower> self(this);
    m_followingChanges = true;
    while (m_changedSinceRead) {
        m_changedSinceRead = false;
        co_await refreshStatus();
        if (!self)
            co_return;
    }
    m_followingChanges = false;
}

QCoro::Task<StatusFollower::Activity> StatusFollower::activity()
{
    QPointer<StatusFollower> self(this);
    const ServiceManagerPointer manager = m_manager;
    const JobState job = co_await manager->state();
    Activity activity;
    activity.loaded = job.loaded;
    if (activity.loaded)
        activity.shouldRun = job.running || (self && m_store.agentRunsAtLoad());
    co_return activity;
}

QUrl StatusFollower::healthURL() const
{
    return QUrl(QLatin1String("http://127.0.0.1:") + QString::number(m_store.state().port) + QLatin1String("/api/v1/health"),
                QUrl::StrictMode);
}

QCoro::Task<> StatusFollower::pollOnce()
{
    QPointer<StatusFollower> self(this);
    co_await refreshStatus();
    if (self)
        co_await probeHealth();
}

QCoro::Task<> StatusFollower::probeHealth()
{
    QPointer<StatusFollower> self(this);
    if (!m_store.state().running || m_store.state().working) {
        m_missedHealthChecks = 0;
        m_store.setResponding(true);
        co_return;
    }
    const QUrl url = healthURL();
    const bool answered = url.isValid() && (co_await m_services.http->get(url, kHealthRequestTimeout)).has_value();
    if (!self)
        co_return;
    m_missedHealthChecks = answered ? 0 : m_missedHealthChecks + 1;
    // A server that stopped meanwhile is not "not responding".
    m_store.setResponding(!m_store.state().running || m_missedHealthChecks < kMissedChecksUntilNotResponding);
}

QCoro::Task<bool> StatusFollower::waitForHealth(double timeoutSeconds)
{
    if (!(timeoutSeconds > 0))
        co_return false;
    const QUrl url = healthURL();
    if (!url.isValid())
        co_return false;
    platform::HttpClient* http = m_services.http;
    platform::Clock* clock = m_services.clock;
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

QCoro::Task<bool> StatusFollower::refreshStatusAndHealth(double timeoutSeconds)
{
    QPointer<StatusFollower> self(this);
    platform::Clock* clock = m_services.clock;
    const auto started = clock->now();
    const auto budget = std::chrono::milliseconds(static_cast<qint64>(std::max(timeoutSeconds, 0.0) * 1000.0));
    const QUrl url = healthURL();
    // Asked while the manager is asked (the task runs at once), as the poll
    // asks right after it: an answer counts only when the job turns out to
    // run. waitForHealth() would ask the manager a second time.
    std::optional<QCoro::Task<std::optional<platform::HttpResponse>>> answer;
    if (url.isValid() && budget > 0ms)
        answer.emplace(m_services.http->get(url, std::min<std::chrono::milliseconds>(kHealthRequestTimeout, budget)));
    co_await refreshStatus();
    const bool answered = answer && (co_await std::move(*answer)).has_value();
    if (!self)
        co_return false;
    if (!m_store.state().running || answered)
        co_return true;
    // Not yet listening, say, after a restart: asked again until the time is up.
    const auto left = budget - std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - started);
    co_return left > 0ms && co_await waitForHealth(double(left.count()) / 1000.0);
}

} // namespace vandril::service
