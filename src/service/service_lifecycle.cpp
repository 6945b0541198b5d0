#include "service/service_lifecycle.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/files.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "service/job_notes.h"
#include "service/launch_agent.h"
#include "service/server_exit.h"
#include "service/service_policy.h"
#include "service/start_failure.h"
#include "service/stop_request.h"

#include <QFileInfo>
#include <QPointer>

namespace vandril::service {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace files = platform::files;
using platform::detach;

namespace {

constexpr int kBootstrapAttempts = 20;
constexpr auto kBootstrapPause = 500ms;
// Times the pause below, a start or restart gets about 10 seconds (40 × 250 ms) to show a process
// and a stop gets 15 (60 × 250 ms), plus the manager's own answering time.
constexpr int kStartWaitChecks = 40;
constexpr int kStopWaitChecks = 60;
constexpr int kRestartWaitChecks = 40;
constexpr auto kWaitCheckPause = 250ms;
// A server that cannot take its port or dies at start is gone well within this.
constexpr auto kStartSettle = 1s;

} // namespace

ServiceLifecycle::ServiceLifecycle(const ServiceEnvironment& environment, const ServicePaths& paths,
                                   ServiceStore& store, StatusFollower& status, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_paths(paths)
    , m_store(store)
    , m_status(status)
    , m_manager(environment.manager)
{
}

ServiceLifecycle::~ServiceLifecycle() = default;

ManagerWaits ServiceLifecycle::waits() const
{
    return ManagerWaits{m_manager, m_env.services.clock, QPointer<const QObject>(this)};
}

std::optional<QString> ServiceLifecycle::builtInServerExecutable() const
{
    return service::builtInServerExecutable(m_env.bundle.bundlePath, m_paths.systemServerFolder);
}

QCoro::Task<> ServiceLifecycle::start()
{
    QPointer<ServiceLifecycle> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    m_store.setWorking(true);
    m_store.setLastError(QString());
    clearStopRequest(m_paths);
    // Only what the server writes during this start explains it.
    const qint64 standardErrorSize = QFileInfo(m_paths.standardError).size();

    // A masked job is the user's decision: said, never worked around.
    if ((co_await manager->state()).masked) {
        if (!self)
            co_return;
        const QString masked = maskedText(manager->name());
        m_env.services.logger->error(u"Service not started: %1"_s.arg(masked));
        m_store.setLastError(masked);
        co_await m_status.refreshStatus();
        if (self)
            m_store.setWorking(false);
        co_return;
    }
    if (!self)
        co_return;

    const ManagerReply enabled = co_await manager->enable(m_store.agentRunsAtLoad());
    if (!self)
        co_return;
    ManagerWaits::StartOutcome outcome;
    if (enabled.unreachable())
        outcome.lastLoad = enabled;
    else
        outcome = co_await waits.loadUntilRunning(m_paths.launchAgentFile, kBootstrapAttempts, kBootstrapPause);
    if (!self)
        co_return;
    const ManagerReply& bootstrap = outcome.lastLoad;

    QString error;
    if (!outcome.started) {
        error = manager->failureText(bootstrap);
        if (bootstrap.ok())
            error += tr(" (label loaded but the process never started)");
    }

    // Without a manager to ask there is nothing to wait for.
    bool running = false;
    if (!bootstrap.unreachable()) {
        bool cameUp = false;
        running = co_await stillUpAfterStart(&cameUp);
        if (!self)
            co_return;
        m_status.setRunning(running);
        if (!running) {
            // What the server and the system say beats the service manager's
            // own complaint, which rarely names the cause.
            const QString reason = co_await startFailureReason(standardErrorSize, cameUp);
            if (!self)
                co_return;
            if (!reason.isEmpty())
                error = reason;
            else if (error.isEmpty())
                error = tr("The server did not stay running. See %1").arg(m_paths.standardError);
        }
    }
    if (running)
        m_env.services.logger->info(u"Service bootstrapped on port %1"_s.arg(m_store.state().port));
    else {
        m_store.setLastError(error);
        m_env.services.logger->error(u"Service failed to start (code %1): %2"_s.arg(bootstrap.status).arg(error));
    }
    co_await m_status.refreshStatus();
    if (!self)
        co_return;
    m_store.setWorking(false);
}

QCoro::Task<bool> ServiceLifecycle::stillUpAfterStart(bool* cameUp)
{
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    platform::Clock* clock = m_env.services.clock;
    if (!co_await waits.waitUntil(true, kStartWaitChecks, kWaitCheckPause, true))
        co_return false;
    *cameUp = true;
    const qint64 first = (co_await manager->state()).pid;
    co_await clock->pause(kStartSettle);
    const qint64 later = (co_await manager->state()).pid;
    co_return first > 0 && first == later;
}

QCoro::Task<QString> ServiceLifecycle::startFailureReason(qint64 standardErrorSize, bool cameUp)
{
    QPointer<ServiceLifecycle> self(this);
    const ServiceManagerPointer manager = m_manager;
    const JobState job = co_await manager->state();
    if (!self)
        co_return QString();
    StartFailureFacts facts;
    facts.port = m_store.state().port;
    facts.lastWaitStatus = job.lastWaitStatus;
    facts.cameUpThenDied = cameUp;
    facts.standardErrorPath = m_paths.standardError;
    facts.spawnError = job.spawnError;
    facts.lastErrorLine = lastErrorLine(m_paths.standardError, OutputSince::pastSize(standardErrorSize));
    // Our own server, caught between two restarts, does not count.
    if (m_env.portOwner && facts.port > 0 && facts.port <= 65535) {
        auto owner = m_env.portOwner(static_cast<quint16>(facts.port));
        const QString program = m_store.agentProgram();
        if (owner && !isOwnServer(*owner, job.pid, program))
            facts.portOwner = std::move(owner);
    }
    co_return service::startFailureReason(facts);
}

QCoro::Task<> ServiceLifecycle::stop()
{
    return stopJob(false);
}

QCoro::Task<> ServiceLifecycle::stopJob(bool unload)
{
    QPointer<ServiceLifecycle> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    m_store.clearKeptError();
    m_store.setWorking(true);
    // Before the stop, so that the tray, seeing it, already knows it was asked for.
    noteStopRequested(m_paths);
    if (unload)
        co_await manager->unload();
    else
        co_await manager->stop();
    co_await waits.waitUntil(false, kStopWaitChecks, kWaitCheckPause);
    if (!self)
        co_return;
    m_env.services.logger->info(u"Service stopped via bootout"_s);
    co_await m_status.refreshStatus();
    if (!self)
        co_return;
    const QString program = m_store.agentProgram();
    if (const QString left = serverLeftRunning(m_env.portOwner, m_store.state().port, program); !left.isEmpty())
        m_store.setLastError(left);
    m_store.setWorking(false);
}

QCoro::Task<Result<void>> ServiceLifecycle::install(QString executable)
{
    QPointer<ServiceLifecycle> self(this);
    m_store.setWorking(true);
    m_store.setLastError(QString());
    m_env.services.logger->info(u"Installing service: %1"_s.arg(executable));

    QStringList dropped;
    auto written = writeLaunchAgent(m_paths, executable, &dropped);
    m_store.reloadLaunchAgent();
    if (!written) {
        m_env.services.logger->error(u"Service install failed: %1"_s.arg(written.error().message));
        m_store.setLastError(written.error().message);
        m_store.setWorking(false);
        co_return written;
    }
    if (!dropped.isEmpty())
        m_env.services.logger->error(u"LaunchAgent values dropped, not text: %1"_s.arg(dropped.join(u", "_s)));
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    m_store.noteSettingsSaved();
    m_store.setInstalled(true);
    m_store.watchLaunchAgent(true);
    [[maybe_unused]] auto registered = m_env.services.loginItem->registerItem();

    co_await start();
    if (!self)
        co_return Result<void>();
    // The install is complete: the next launch of this build has nothing to
    // finish or restart, whoever installed (the command line included).
    m_env.services.preferences->setValue(PreferenceKeys::serviceBuild, m_env.bundle.version);
    m_store.noteSettingsSaved();
    Q_EMIT installed();
    m_store.setWorking(false);
    co_return Result<void>();
}

void ServiceLifecycle::setUp()
{
    const std::optional<QString> executable = builtInServerExecutable();
    if (!executable) {
        Q_EMIT serverExecutableNeeded();
        return;
    }
    auto run = [](QPointer<ServiceLifecycle> self, QString path) -> QCoro::Task<> {
        if (self)
            [[maybe_unused]] auto ignored = co_await self->install(std::move(path));
    };
    detach(run(QPointer<ServiceLifecycle>(this), *executable));
}

QCoro::Task<> ServiceLifecycle::uninstall()
{
    QPointer<ServiceLifecycle> self(this);
    m_store.setWorking(true);
    // Always unloaded: a job between two restarts of a crash loop does not
    // run at this moment, but stays loaded and would come back.
    co_await stopJob(true);
    if (!self)
        co_return;
    m_store.watchLaunchAgent(false);
    [[maybe_unused]] auto removed = files::removeFile(m_paths.launchAgentFile);
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, true);
    m_store.noteSettingsSaved();
    [[maybe_unused]] auto unregistered = m_env.services.loginItem->unregisterItem();
    m_store.setInstalled(false);
    m_store.reloadLaunchAgent();
    m_env.services.logger->info(u"Service uninstalled"_s);
    m_store.setWorking(false);
}

void ServiceLifecycle::reportEditFailure(const Error& error)
{
    m_env.services.logger->error(u"LaunchAgent not changed: %1"_s.arg(error.message));
    m_store.keepLastError(error.message);
}

QCoro::Task<> ServiceLifecycle::setStartAtLogin(bool enabled)
{
    QPointer<ServiceLifecycle> self(this);
    m_store.clearKeptError();
    m_store.setStartAtLogin(enabled);
    if (!m_store.state().installed)
        co_return;
    const bool before = m_store.agentRunsAtLoad();
    const auto edited = setLaunchAgentRunAtLoad(m_paths.launchAgentFile, enabled);
    m_store.reloadLaunchAgent();
    if (!edited) {
        reportEditFailure(edited.error());
        m_store.setStartAtLogin(m_store.agentRunsAtLoad());
        co_return;
    }
    const ServiceManagerPointer manager = m_manager;
    const ManagerReply reply = co_await manager->enable(enabled);
    if (!self)
        co_return;
    if (!reply.ok()) {
        // The manager decides what runs at login (a read-only unit folder
        // keeps its links as they were): the switch goes back to what it
        // still does, and the LaunchAgent with it.
        [[maybe_unused]] auto restored = setLaunchAgentRunAtLoad(m_paths.launchAgentFile, before);
        m_store.reloadLaunchAgent();
        m_store.setStartAtLogin(m_store.agentRunsAtLoad());
        const QString error = tr("Start at login was not changed: %1").arg(manager->failureText(reply));
        m_env.services.logger->error(error);
        m_store.keepLastError(error);
        // RunAtLoad alone may promise more than the manager keeps (our
        // supervisor without its login entry): the switch shows what it says.
        co_await m_status.refreshStatus();
        co_return;
    }
    // The system log renders a bool argument as true or false.
    m_env.services.logger->info(u"Start at login set to %1"_s.arg(enabled ? u"true"_s : u"false"_s));
}

QCoro::Task<> ServiceLifecycle::changePort(int port)
{
    QPointer<ServiceLifecycle> self(this);
    m_store.clearKeptError();
    if (!m_store.state().installed)
        co_return;
    const auto edited = setLaunchAgentPort(m_paths.launchAgentFile, port);
    m_store.reloadLaunchAgent();
    if (!edited) {
        reportEditFailure(edited.error());
        co_return;
    }
    m_env.services.logger->info(u"Port changed to %1"_s.arg(port));
    // A job still loaded after a failed start (its port was taken, say) is
    // meant to run: the new port is the user's way out.
    const StatusFollower::Activity activity = co_await m_status.activity();
    if (!self)
        co_return;
    if (m_store.state().running || activity.loaded) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
    }
}

QCoro::Task<> ServiceLifecycle::restartAfterUpdate()
{
    QPointer<ServiceLifecycle> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    const StatusFollower::Activity activity = co_await m_status.activity();
    if (!self)
        co_return;
    if (!activity.shouldRun) {
        co_await m_status.refreshStatus();
        co_return;
    }
    m_store.setWorking(true);
    m_store.setLastError(QString());
    const ManagerReply kick = co_await manager->restart();
    if (!self)
        co_return;
    if (kick.ok()) {
        const bool running = co_await waits.waitUntil(true, kRestartWaitChecks, kWaitCheckPause);
        if (!self)
            co_return;
        m_status.setRunning(running);
    }
    m_store.setWorking(false);
    if (!kick.ok() || !m_store.state().running) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
        if (!self)
            co_return;
    }
    if (m_store.state().running)
        m_env.services.logger->info(u"Service restarted after update"_s);
    else
        m_env.services.logger->error(u"Post-update service restart failed: %1"_s.arg(m_store.state().lastError));
}

} // namespace vandril::service
