/*
 * Builds the service pieces on one environment and one set of paths, relays their signals as its
 * own, and starts the launch sequence and the status polling where the environment asks for them.
 * Beyond that it composes the error for a status report, from the last known job and two looks at
 * the server's standard error file.
 */
#include "service/service_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "service/job_notes.h"
#include "service/server_exit.h"

#include <QMetaObject>

namespace vandril::service {

namespace {

// A line older than this is from an earlier run, not the running one's.
constexpr qint64 kFreshErrorSeconds = 120;

// Runs before the pieces are built, since they are handed this environment. The assertions act
// only in builds that keep Q_ASSERT.
const ServiceEnvironment& checked(const ServiceEnvironment& environment)
{
    const platform::Services& s = environment.services;
    Q_ASSERT(s.preferences && s.logger && s.processRunner && s.http && s.clock && s.fileWatcher && s.loginItem);
    Q_ASSERT(environment.manager);
    return environment;
}

} // namespace

ServiceController::ServiceController(ServiceEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(checked(environment))
    , m_paths(m_env.user.folders)
    , m_store(m_paths, m_env.services)
    , m_status(m_store, m_env.manager, m_env.services)
    , m_lifecycle(m_env, m_paths, m_store, m_status)
    , m_reconciliation(m_env, m_paths, m_store, m_status, m_lifecycle)
{
    connect(&m_store, &ServiceStore::changed, this, &ServiceController::stateChanged);
    connect(&m_status, &StatusFollower::refreshed, this, &ServiceController::statusRefreshed);
    connect(&m_lifecycle, &ServiceLifecycle::installed, this, &ServiceController::installed);
    connect(&m_lifecycle, &ServiceLifecycle::serverExecutableNeeded, this, &ServiceController::serverExecutableNeeded);
    connect(&m_reconciliation, &LaunchReconciliation::launchSequenceFinished, this,
            &ServiceController::launchSequenceFinished);

    // The launch sequence waits for the main thread to finish its current work,
    // at least the rest of construction.
    if (m_env.startLaunchSequence) {
        // The reconciliation is the context object: should it be destroyed before the event loop
        // gets here, Qt drops the call and the captured pointer is not used.
        QMetaObject::invokeMethod(
            &m_reconciliation, [this] { platform::detach(m_reconciliation.launchSequence()); }, Qt::QueuedConnection);
    }
    if (m_env.startPollLoop)
        m_status.startPolling();
}

ServiceController::~ServiceController() = default;

// Works from the job as of the last refresh; the manager is not asked again.
QString ServiceController::lastErrorForStatus() const
{
    StatusErrorFacts facts;
    facts.operationError = state().lastError;
    facts.installed = state().installed;
    facts.job = m_status.lastJob();
    // Only what the last process wrote, where the manager says when it began.
    const std::optional<qint64> started = facts.job.processStartedMs;
    facts.lastErrorLine =
        lastErrorLine(m_paths.standardError,
                      started ? OutputSince::writtenAfter(QDateTime::fromMSecsSinceEpoch(*started)) : OutputSince{});
    const QDateTime recently = m_env.services.clock->wallNow().addSecs(-kFreshErrorSeconds);
    // Freshness goes by the file's modification time: a file last written 90 seconds ago counts,
    // one written 150 seconds ago does not.
    facts.lastErrorLineFresh = !lastErrorLine(m_paths.standardError, OutputSince::writtenAfter(recently)).isEmpty();
    return statusLastError(facts);
}

} // namespace vandril::service
