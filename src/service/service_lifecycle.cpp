/*
 * Carries out requests on the service by changing the LaunchAgent file, sending commands to the
 * service manager and polling the job for the result. start() and stopJob() do the manager work;
 * installing, uninstalling, changing the port and restarting after an update are sequences built
 * around them. Each change to the file is followed by reloadLaunchAgent(), so that the controller
 * works from the new contents. The controller can be destroyed during an await, so code that uses
 * members afterwards tests a QPointer first.
 */
#include "service/service_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/files.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "service/launch_agent.h"
#include "service/server_exit.h"
#include "service/service_policy.h"
#include "service/start_failure.h"

#include <QFileInfo>
#include <QPointer>

// What the controller does when asked: install, start, stop, uninstall and
// the changes to a running service.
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


QCoro::Task<> ServiceController::start()
{
    QPointer<ServiceController> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    setIsWorking(true);
    setLastError(QString());
    // Only what the server writes during this start explains it.
    const qint64 standardErrorSize = QFileInfo(m_paths.standardError).size();

    const ManagerReply enabled = co_await manager->enable(agentRunsAtLoad());
    if (!self)
        co_return;
    // An unreachable enable() takes the place of the load reply, so the loads are skipped and
    // failureText() below reports it. Any other enable() failure still lets the load try.
    ManagerWaits::StartOutcome outcome;
    if (enabled.unreachable())
        outcome.lastLoad = enabled;
    else
        outcome = co_await waits.loadUntilRunning(m_paths.launchAgentFile, kBootstrapAttempts, kBootstrapPause);
    if (!self)
        co_return;
    const ManagerReply& bootstrap = outcome.lastLoad;

    // A provisional text that the checks below may replace or leave unused. A load can succeed
    // while no process appears, and then the reply alone would not explain the failure.
    QString error;
    if (!outcome.started) {
        error = manager->failureText(bootstrap);
        if (bootstrap.ok())
            error += QLatin1String(" (label loaded but the process never started)");
    }

    // Without a manager to ask there is nothing to wait for.
    bool running = false;
    if (!bootstrap.unreachable()) {
        bool cameUp = false;
        running = co_await stillUpAfterStart(&cameUp);
        if (!self)
            co_return;
        setIsRunning(running);
        if (!running) {
            // What the server and the system say beats the service manager's
            // own complaint, which rarely names the cause.
            const QString reason = co_await startFailureReason(standardErrorSize, cameUp);
            if (!self)
                co_return;
            // The reason found here comes first, then the manager's text, and last a pointer to
            // the error log, so a server that did not stay up is reported with some text.
            if (!reason.isEmpty())
                error = reason;
            else if (error.isEmpty())
                error = u"The server did not stay running. See %1"_s.arg(m_paths.standardError);
        }
    }
    if (running)
        m_env.services.logger->info(u"Service bootstrapped on port %1"_s.arg(launchAgentPort()));
    else {
        setLastError(error);
        m_env.services.logger->error(u"Service failed to start (code %1): %2"_s.arg(bootstrap.status).arg(error));
    }
    co_await refreshStatus();
    if (!self)
        co_return;
    setIsWorking(false);
}

// Compares the pid at two looks one second apart, to catch a crash loop that a single look would
// miss. With 500 and then 731 the server was restarted, with 500 and then 0 it died; both give
// false. `cameUp` is only ever set to true, so the caller passes it in as false; true with a false
// result means that the server came up but did not stay.
QCoro::Task<bool> ServiceController::stillUpAfterStart(bool* cameUp)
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

// Collects what the job state, the error output and the port's owner tell, and leaves the wording
// to the free function of the same name. `standardErrorSize` must be measured before the start, or
// older errors would be blamed.
QCoro::Task<QString> ServiceController::startFailureReason(qint64 standardErrorSize, bool cameUp)
{
    QPointer<ServiceController> self(this);
    const ServiceManagerPointer manager = m_manager;
    const JobState job = co_await manager->state();
    if (!self)
        co_return QString();
    StartFailureFacts facts;
    facts.port = launchAgentPort();
    facts.lastWaitStatus = job.lastWaitStatus;
    facts.cameUpThenDied = cameUp;
    facts.standardErrorPath = m_paths.standardError;
    facts.spawnError = job.spawnError;
    facts.lastErrorLine = lastErrorLine(m_paths.standardError, OutputSince::pastSize(standardErrorSize));
    // Our own server, caught between two restarts, does not count.
    if (m_env.portOwner && facts.port > 0 && facts.port <= 65535) {
        // The range check above keeps this cast exact; 70000 would otherwise wrap to 4464 and name
        // the owner of an unrelated port.
        auto owner = m_env.portOwner(static_cast<quint16>(facts.port));
        const QString program = agentProgram();
        if (owner && !isOwnServer(*owner, job.pid, program))
            facts.portOwner = std::move(owner);
    }
    co_return service::startFailureReason(facts);
}

QCoro::Task<> ServiceController::stop()
{
    return stopJob(false);
}

// `unload` also makes the manager forget the job, as uninstall() needs. Either reply is ignored:
// the wait goes by the job's state, and once its checks run out the method carries on whatever
// that shows.
QCoro::Task<> ServiceController::stopJob(bool unload)
{
    QPointer<ServiceController> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    clearKeptError();
    setIsWorking(true);
    if (unload)
        co_await manager->unload();
    else
        co_await manager->stop();
    co_await waits.waitUntil(false, kStopWaitChecks, kWaitCheckPause);
    if (!self)
        co_return;
    m_env.services.logger->info(u"Service stopped via bootout"_s);
    co_await refreshStatus();
    if (!self)
        co_return;
    const QString program = agentProgram();
    if (const QString left = serverLeftRunning(m_env.portOwner, launchAgentPort(), program); !left.isEmpty())
        setLastError(left);
    setIsWorking(false);
}

// The result tells only whether the LaunchAgent was written; a server that fails to start still
// gives success here and leaves its reason in the last error. The build is recorded after start(),
// so a first install interrupted earlier is finished or restarted at the next launch.
QCoro::Task<Result<void>> ServiceController::install(QString executable)
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    setLastError(QString());
    m_env.services.logger->info(u"Installing service: %1"_s.arg(executable));

    QStringList dropped;
    auto written = writeLaunchAgent(m_paths, executable, &dropped);
    reloadLaunchAgent();
    if (!written) {
        m_env.services.logger->error(u"Service install failed: %1"_s.arg(written.error().message));
        setLastError(written.error().message);
        setIsWorking(false);
        co_return written;
    }
    if (!dropped.isEmpty())
        m_env.services.logger->error(u"LaunchAgent values dropped, not text: %1"_s.arg(dropped.join(u", "_s)));
    // Left true, this flag would make a later launch that finds no LaunchAgent refresh only,
    // instead of installing the bundled server.
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    noteSettingsSaved();
    setIsPlistInstalled(true);
    m_plistWatch.start();
    [[maybe_unused]] auto registered = m_env.services.loginItem->registerItem();

    co_await start();
    if (!self)
        co_return Result<void>();
    // The install is complete: the next launch of this build has nothing to
    // finish or restart, whoever installed (the command line included).
    m_env.services.preferences->setValue(PreferenceKeys::serviceBuild, m_env.bundle.version);
    noteSettingsSaved();
    Q_EMIT installed();
    setIsWorking(false);
    co_return Result<void>();
}

void ServiceController::installFromPicker()
{
    std::optional<QString> executable = builtInServerExecutable();
    if (!executable && m_hooks.pickServerExecutable)
        executable = m_hooks.pickServerExecutable();
    if (!executable || executable->isEmpty())
        return;
    // The lambda captures nothing because `run` is destroyed when this function returns, while the
    // detached coroutine may go on. Parameters are kept in the coroutine's own frame; captures
    // would not be.
    auto run = [](QPointer<ServiceController> self, QString path) -> QCoro::Task<> {
        if (self)
            [[maybe_unused]] auto ignored = co_await self->install(std::move(path));
    };
    detach(run(QPointer<ServiceController>(this), *executable));
}

QCoro::Task<> ServiceController::uninstall()
{
    QPointer<ServiceController> self(this);
    setIsWorking(true);
    // Always unloaded: a job between two restarts of a crash loop does not
    // run at this moment, but stays loaded and would come back.
    co_await stopJob(true);
    if (!self)
        co_return;
    m_plistWatch.stop();
    [[maybe_unused]] auto removed = files::removeFile(m_paths.launchAgentFile);
    // With this set, decideLaunchAction() answers a missing LaunchAgent with refreshOnly, so the
    // service stays removed.
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, true);
    noteSettingsSaved();
    [[maybe_unused]] auto unregistered = m_env.services.loginItem->unregisterItem();
    setIsPlistInstalled(false);
    reloadLaunchAgent();
    m_env.services.logger->info(u"Service uninstalled"_s);
    setIsWorking(false);
}

void ServiceController::clearKeptError()
{
    if (m_lastErrorKept)
        setLastError(QString());
}

void ServiceController::reportEditFailure(const Error& error)
{
    m_env.services.logger->error(u"LaunchAgent not changed: %1"_s.arg(error.message));
    setLastError(error.message);
    // The service runs on as before, so a refresh would take the error for a
    // stale one; it stays until the user's next action.
    m_lastErrorKept = true;
}

// Without an installed service only the controller's value changes. Otherwise the file is edited
// first and the manager told second; a running server is not restarted.
QCoro::Task<> ServiceController::setStartAtLogin(bool enabled)
{
    QPointer<ServiceController> self(this);
    clearKeptError();
    setStartAtLoginValue(enabled);
    if (!m_state.installed)
        co_return;
    const auto edited = setLaunchAgentRunAtLoad(m_paths.launchAgentFile, enabled);
    reloadLaunchAgent();
    if (!edited) {
        reportEditFailure(edited.error());
        setStartAtLoginValue(agentRunsAtLoad());
        co_return;
    }
    const ServiceManagerPointer manager = m_manager;
    co_await manager->enable(enabled);
    if (!self)
        co_return;
    // The system log renders a bool argument as true or false.
    m_env.services.logger->info(u"Start at login set to %1"_s.arg(enabled ? u"true"_s : u"false"_s));
}

QCoro::Task<> ServiceController::changePort(int port)
{
    QPointer<ServiceController> self(this);
    clearKeptError();
    if (!m_state.installed)
        co_return;
    const auto edited = setLaunchAgentPort(m_paths.launchAgentFile, port);
    reloadLaunchAgent();
    if (!edited) {
        reportEditFailure(edited.error());
        co_return;
    }
    m_env.services.logger->info(u"Port changed to %1"_s.arg(port));
    // A job still loaded after a failed start (its port was taken, say) is
    // meant to run: the new port is the user's way out.
    const Activity activity = co_await serviceActivity();
    if (!self)
        co_return;
    // A full stop and start rather than restart(), because start() goes through load(), which
    // makes the manager take up the edited file. A service neither running nor loaded is left
    // stopped.
    if (m_state.running || activity.loaded) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
    }
}

QCoro::Task<> ServiceController::restartAfterUpdate()
{
    QPointer<ServiceController> self(this);
    const ServiceManagerPointer manager = m_manager;
    const ManagerWaits waits = this->waits();
    const Activity activity = co_await serviceActivity();
    if (!self)
        co_return;
    // A job that is not loaded, or is idle and does not run at load, counts as stopped on purpose;
    // an update must not start it.
    if (!activity.shouldRun) {
        co_await refreshStatus();
        co_return;
    }
    setIsWorking(true);
    setLastError(QString());
    const ManagerReply kick = co_await manager->restart();
    if (!self)
        co_return;
    if (kick.ok()) {
        const bool running = co_await waits.waitUntil(true, kRestartWaitChecks, kWaitCheckPause);
        if (!self)
            co_return;
        setIsRunning(running);
    }
    setIsWorking(false);
    // Both tests are needed: after a failed command m_state.running was not updated here and may
    // still be true from before.
    if (!kick.ok() || !m_state.running) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
        if (!self)
            co_return;
    }
    if (m_state.running)
        m_env.services.logger->info(u"Service restarted after update"_s);
    else
        m_env.services.logger->error(u"Post-update service restart failed: %1"_s.arg(m_state.lastError));
}

} // namespace vandril::service
