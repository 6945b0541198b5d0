#include "service/service_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "service/launch_agent.h"
#include "service/server_exit.h"
#include "service/server_url.h"
#include "service/service_policy.h"
#include "service/start_failure.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace vandril::service {

using platform::detach;

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace files = platform::files;

namespace {

constexpr auto kPollInterval = 3s;
constexpr int kBootstrapAttempts = 20;
constexpr auto kBootstrapPause = 500ms;
constexpr int kStartWaitChecks = 40;
constexpr int kStopWaitChecks = 60;
constexpr int kRestartWaitChecks = 40;
constexpr auto kWaitCheckPause = 250ms;
// A server that cannot take its port or dies at start is gone well within this.
constexpr auto kStartSettle = 1s;

template <typename T, typename Signal>
void publishTo(ServiceController* controller, T& field, const T& value, Signal signal)
{
    field = value;
    Q_EMIT(controller->*signal)(value);
}

} // namespace

ServiceController::ServiceController(ServiceEnvironment environment, ServiceHooks hooks, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_hooks(std::move(hooks))
    , m_paths(m_env.user.folders)
    , m_agent(m_paths.launchAgentFile)
    , m_manager(m_env.manager)
    , m_plistWatch(m_env.services.fileWatcher, m_env.services.clock, m_paths.launchAgentFile, [this] {
        reloadLaunchAgent();
        syncServerURL();
    })
{
    const platform::Services& s = m_env.services;
    Q_ASSERT(s.preferences && s.logger && s.processRunner && s.http && s.clock && s.fileWatcher && s.loginItem);
    Q_ASSERT(m_manager);

    QString url = s.preferences->string(PreferenceKeys::serverURL).value_or(QString(kDefaultServerURL));
    if (!isValidServerURL(url))
        url = QString(kDefaultServerURL);
    m_serverURLString = url;
    m_openWindowAtLaunch = s.preferences->boolean(PreferenceKeys::openWindowAtLaunch).value_or(false);
    m_isPlistInstalled = files::exists(m_paths.launchAgentFile);
    m_agent.reload();

    syncServerURL();
    if (m_isPlistInstalled)
        m_plistWatch.start();
    // A manager that announces changes moves the panel at once, not at the
    // next poll.
    m_manager->setChangeListener([guard = QPointer<ServiceController>(this)] {
        if (guard)
            detach(guard->refreshStatus());
    });

    // The launch sequence waits for the main thread to finish its current work,
    // at least the rest of construction.
    if (m_env.startLaunchSequence)
        QMetaObject::invokeMethod(this, [this] { detach(launchSequence()); }, Qt::QueuedConnection);
    if (m_env.startPollLoop)
        detach(platform::everyIntervalWhileAlive(*s.clock, kPollInterval, this, [this] { return pollOnce(); }));
}

ServiceController::~ServiceController()
{
    m_manager->setChangeListener({});
}

ManagerWaits ServiceController::waits() const
{
    return ManagerWaits{m_manager, m_env.services.clock, QPointer<const QObject>(this)};
}

// ---- Published properties -------------------------------------------------

void ServiceController::setIsRunning(bool value)
{
    if (!value) {
        m_missedHealthChecks = 0;
        setIsResponding(true);
    }
    publishTo(this, m_isRunning, value, &ServiceController::isRunningChanged);
}

void ServiceController::setIsResponding(bool value)
{
    if (value != m_isResponding)
        publishTo(this, m_isResponding, value, &ServiceController::isRespondingChanged);
}

void ServiceController::setStartAtLoginValue(bool value)
{
    publishTo(this, m_startAtLogin, value, &ServiceController::startAtLoginChanged);
}

void ServiceController::setIsWorking(bool value)
{
    publishTo(this, m_isWorking, value, &ServiceController::isWorkingChanged);
}

void ServiceController::setLastError(const QString& value)
{
    m_lastErrorKept = false;
    publishTo(this, m_lastError, value, &ServiceController::lastErrorChanged);
}

void ServiceController::noteSettingsSaved()
{
    const QString file = m_env.services.preferences->lastWriteError();
    const QString error = file.isEmpty() ? QString() : u"Settings cannot be saved: "_s + file;
    if (!error.isEmpty() && error != m_settingsError)
        m_env.services.logger->error(error);
    publishTo(this, m_settingsError, error, &ServiceController::settingsErrorChanged);
}

void ServiceController::setIsPlistInstalled(bool value)
{
    publishTo(this, m_isPlistInstalled, value, &ServiceController::isPlistInstalledChanged);
}

void ServiceController::setServerURLString(const QString& value)
{
    m_serverURLString = value;
    m_env.services.preferences->setValue(PreferenceKeys::serverURL, value);
    noteSettingsSaved();
    Q_EMIT serverURLStringChanged(value);
}

void ServiceController::setOpenWindowAtLaunch(bool value)
{
    m_openWindowAtLaunch = value;
    m_env.services.preferences->setValue(PreferenceKeys::openWindowAtLaunch, value);
    noteSettingsSaved();
    Q_EMIT openWindowAtLaunchChanged(value);
}

// ---- Reads ----------------------------------------------------------------

QUrl ServiceController::serverURL() const
{
    return serverURLOrDefault(m_serverURLString);
}

void ServiceController::syncServerURL()
{
    // Without a LaunchAgent a local URL keeps its port, on the server's own
    // address.
    const qint64 port = m_isPlistInstalled ? launchAgentPort() : serverURL().port(kDefaultPort);
    if (const auto local = localServerURLUpdate(m_serverURLString, port))
        setServerURLString(*local);
}

QString ServiceController::dataDirectory() const
{
    const auto& agent = m_agent.value();
    return agent && agent->dataDirectory ? *agent->dataDirectory : m_paths.defaultDataFolder;
}

qint64 ServiceController::launchAgentPort() const
{
    const auto& agent = m_agent.value();
    return agent ? agent->port : kDefaultPort;
}

bool ServiceController::agentRunsAtLoad() const
{
    const auto& agent = m_agent.value();
    return agent ? agent->runAtLoad : true;
}

void ServiceController::reloadLaunchAgent()
{
    const qint64 port = launchAgentPort();
    const QString folder = dataDirectory();
    m_agent.reload();
    if (const qint64 now = launchAgentPort(); now != port)
        Q_EMIT launchAgentPortChanged(now);
    if (const QString now = dataDirectory(); now != folder)
        Q_EMIT dataDirectoryChanged(now);
}

QString ServiceController::agentProgram()
{
    const auto& agent = m_agent.value();
    return agent ? agent->programArguments.value_or(QStringList()).value(0) : QString();
}

std::optional<QString> ServiceController::builtInServerExecutable() const
{
    return service::builtInServerExecutable(m_env.bundle.bundlePath, m_paths.systemServerFolder);
}

// ---- Lifecycle ------------------------------------------------------------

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
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    noteSettingsSaved();
    setIsPlistInstalled(true);
    syncServerURL();
    m_plistWatch.start();
    [[maybe_unused]] auto registered = m_env.services.loginItem->registerItem();

    co_await start();
    if (!self)
        co_return Result<void>();
    // The install is complete: the next launch of this build has nothing to
    // finish or restart, whoever installed (the command line included).
    m_env.services.preferences->setValue(PreferenceKeys::serviceBuild, m_env.bundle.version);
    noteSettingsSaved();
    if (m_hooks.presentAppWindow)
        m_hooks.presentAppWindow();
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
    reloadLaunchAgent();
    m_env.services.preferences->setValue(PreferenceKeys::serviceRemovedByUser, true);
    noteSettingsSaved();
    [[maybe_unused]] auto unregistered = m_env.services.loginItem->unregisterItem();
    setIsPlistInstalled(false);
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

QCoro::Task<> ServiceController::setStartAtLogin(bool enabled)
{
    QPointer<ServiceController> self(this);
    clearKeptError();
    setStartAtLoginValue(enabled);
    if (!m_isPlistInstalled)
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
    if (!m_isPlistInstalled)
        co_return;
    const auto edited = setLaunchAgentPort(m_paths.launchAgentFile, port);
    reloadLaunchAgent();
    if (!edited) {
        reportEditFailure(edited.error());
        co_return;
    }
    m_env.services.logger->info(u"Port changed to %1"_s.arg(port));
    syncServerURL();
    // A job still loaded after a failed start (its port was taken, say) is
    // meant to run: the new port is the user's way out.
    const Activity activity = co_await serviceActivity();
    if (!self)
        co_return;
    if (m_isRunning || activity.loaded) {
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
    if (!kick.ok() || !m_isRunning) {
        co_await stop();
        if (!self)
            co_return;
        co_await start();
        if (!self)
            co_return;
    }
    if (m_isRunning)
        m_env.services.logger->info(u"Service restarted after update"_s);
    else
        m_env.services.logger->error(u"Post-update service restart failed: %1"_s.arg(m_lastError));
}

} // namespace vandril::service
