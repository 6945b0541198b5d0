/*
 * Gathers facts about the LaunchAgent, the bundled server and the preferences into one
 * LaunchState, lets decideLaunchAction() pick a single action from it, and carries that out
 * through ServiceLifecycle and StatusFollower. The order matters: a job under the former manager
 * is unloaded first, the facts are read next, and start at login is repaired after the action. The
 * build number is recorded last and read back at the next launch. The work runs in coroutines that
 * may outlive the object, so those that use members after a suspension hold a QPointer to it and
 * check that first.
 */
#include "service/launch_reconciliation.h"

#include "platform/files.h"
#include "platform/logger.h"
#include "platform/login_item.h"
#include "platform/preferences.h"
#include "service/launch_agent.h"
#include "service/service_policy.h"

#include <QPointer>

namespace vandril::service {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace files = platform::files;

namespace {

// As long as a stop may take.
constexpr int kMoveWaitChecks = 60;
// 60 checks 250 ms apart give the former manager about 15 seconds to let go of its job.
constexpr auto kMoveWaitPause = 250ms;

} // namespace

LaunchReconciliation::LaunchReconciliation(const ServiceEnvironment& environment, const ServicePaths& paths,
                                           ServiceStore& store, StatusFollower& status, ServiceLifecycle& lifecycle,
                                           QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_paths(paths)
    , m_store(store)
    , m_status(status)
    , m_lifecycle(lifecycle)
{
}

LaunchReconciliation::~LaunchReconciliation() = default;

QCoro::Task<> LaunchReconciliation::launchSequence()
{
    // The object may be destroyed while the reconciliation is suspended; no signal is sent then,
    // as there is no sender left.
    QPointer<LaunchReconciliation> self(this);
    const bool restartMarker = co_await reconcileAtLaunch();
    if (!self)
        co_return;
    Q_EMIT launchSequenceFinished(restartMarker);
}

// Answers whether the marker was there, and removes it so that the next launch does not find it
// again. The result of the removal does not change the answer.
bool LaunchReconciliation::consumeRestartMarker()
{
    const QString marker = ServicePaths::restartMarker(m_store.state().dataDirectory);
    if (!files::exists(marker))
        return false;
    [[maybe_unused]] auto removed = files::removeFile(marker);
    return true;
}

QCoro::Task<bool> LaunchReconciliation::reconcileAtLaunch()
{
    using namespace ServicePolicy;
    QPointer<LaunchReconciliation> self(this);
    platform::Preferences* preferences = m_env.services.preferences;

    // Never two servers: the other manager's job goes before anything starts.
    const bool startAfterMove = co_await leaveFormerManager();
    if (!self)
        co_return false;

    // Whatever happened to the file before the watch was there.
    m_store.reloadLaunchAgent();
    LaunchState state;
    state.restartMarker = consumeRestartMarker();
    // An installed service overrules an earlier removal by the user: the flag is cleared before it
    // is read into the state below.
    if (m_store.state().installed)
        preferences->setValue(PreferenceKeys::serviceRemovedByUser, false);
    state.plistInstalled = m_store.state().installed;
    state.removedByUser = preferences->boolean(PreferenceKeys::serviceRemovedByUser).value_or(false);
    // Asked after the setValue() above, so that the outcome of that write can count too.
    state.preferencesSaved = preferences->lastWriteError().isEmpty();
    state.bundledBinary = m_lifecycle.builtInServerExecutable();
    state.systemWideServer = m_paths.systemWideServer;

    const std::optional<LaunchAgent> agent = m_store.launchAgent().value();
    if (agent && agent->programArguments && !agent->programArguments->isEmpty())
        state.programPath = agent->programArguments->first();
    const QString appBuild = m_env.bundle.version;
    state.appBuild = appBuild;

    // A LaunchAgent the service manager cannot use is repaired like one
    // whose program is gone.
    if (state.programPath && agent->isUsable()) {
        // programPath is only set from an agent that exists, so dereferencing the agent in the
        // condition is valid.
        state.programExists = files::isExecutableFile(*state.programPath);
        state.programBuild = serverBuildNumber(*state.programPath);
    } else {
        state.programExists = false;
    }
    if (state.bundledBinary)
        state.bundledBuild = serverBuildNumber(*state.bundledBinary);
    state.lastServiceBuild = preferences->string(PreferenceKeys::serviceBuild);
    // The manager is asked only when a LaunchAgent is installed but no build was recorded;
    // otherwise jobLoaded keeps its default.
    if (state.plistInstalled && !state.lastServiceBuild) {
        const ServiceManagerPointer manager = m_env.manager;
        state.jobLoaded = (co_await manager->state()).loaded;
        if (!self)
            co_return state.restartMarker;
    }

    // Each action may suspend, so self is checked again after the switch before a member is used.
    switch (decideLaunchAction(state)) {
    case LaunchAction::install:
        if (state.bundledBinary)
            [[maybe_unused]] auto result = co_await m_lifecycle.install(*state.bundledBinary);
        break;
    case LaunchAction::moveToBuiltInServer:
        if (state.bundledBinary)
            co_await moveToBuiltInServer(*state.bundledBinary);
        break;
    case LaunchAction::restartAfterUpdate:
        co_await m_lifecycle.restartAfterUpdate();
        break;
    case LaunchAction::finishInstall:
        co_await finishInstall();
        break;
    case LaunchAction::refreshOnly:
        co_await m_status.refreshStatus();
        break;
    }
    // The LaunchAgent, and with it the port, data folder and start at login,
    // stays as it was; only the manager running it changed.
    if (self && startAfterMove && m_store.state().installed && !m_store.state().running && !m_store.state().working)
        co_await m_lifecycle.start();
    if (self)
        co_await repairStartAtLogin();
    if (self) {
        // Written only after lastServiceBuild was read and the action has run: if the object goes
        // away earlier, the old value stays and the next launch decides from it again.
        preferences->setValue(PreferenceKeys::serviceBuild, appBuild);
        m_store.noteSettingsSaved();
    }
    co_return state.restartMarker;
}

QCoro::Task<bool> LaunchReconciliation::leaveFormerManager()
{
    QPointer<LaunchReconciliation> self(this);
    const ServiceManagerPointer former = m_env.formerManager;
    if (!former)
        co_return false;
    // Taken before the unload, because the return value below needs to know whether the job was
    // running until then.
    const JobState job = co_await former->state();
    if (!self || !job.loaded)
        co_return false;
    m_env.services.logger->info(u"Moving the server from %1 to %2"_s.arg(former->name(), m_env.manager->name()));
    // The wait gets its own manager and clock pointers and a guarded pointer to this object, so no
    // member is read here until self has been checked.
    const ManagerWaits formerWaits{former, m_env.services.clock, QPointer<const QObject>(this)};
    co_await former->unload();
    co_await formerWaits.waitUntil(false, kMoveWaitChecks, kMoveWaitPause);
    if (!self)
        co_return false;
    // A job that ran, or that starts at login, runs on under the new manager.
    co_return job.running || m_store.agentRunsAtLoad();
}

QCoro::Task<> LaunchReconciliation::repairStartAtLogin()
{
    QPointer<LaunchReconciliation> self(this);
    if (!m_store.state().installed)
        co_return;
    const ServiceManagerPointer manager = m_env.manager;
    const JobState job = co_await manager->state();
    if (!self)
        co_return;
    // Sets what the LaunchAgent asks for at login beside what the manager reports; the manager is
    // only changed when the policy calls for a repair.
    ServicePolicy::LoginState login;
    login.plistInstalled = m_store.state().installed;
    login.agentRunsAtLoad = m_store.agentRunsAtLoad();
    login.managerStartsAtLogin = job.startsAtLogin;
    login.masked = job.masked;
    if (!ServicePolicy::repairsStartAtLogin(login))
        co_return;
    m_env.services.logger->info(u"Start at login was off in %1; turned on again"_s.arg(manager->name()));
    co_await manager->enable(true);
    if (self)
        co_await m_status.refreshStatus();
}

QCoro::Task<> LaunchReconciliation::finishInstall()
{
    // The steps of install() after the LaunchAgent was written; each is
    // harmless when it already happened.
    m_env.services.logger->info(u"Finishing an install that was cut short"_s);
    // The result is not looked at: a login item that fails to register does not keep the server
    // from being started.
    [[maybe_unused]] auto registered = m_env.services.loginItem->registerItem();
    co_await m_lifecycle.start();
}

// The path is taken by value so that it lives in the coroutine frame across the suspensions.
QCoro::Task<> LaunchReconciliation::moveToBuiltInServer(QString executable)
{
    QPointer<LaunchReconciliation> self(this);
    // Noted before the stop, since afterwards a server that should run could not be told from one
    // that was meant to be stopped.
    const StatusFollower::Activity activity = co_await m_status.activity();
    if (!self)
        co_return;
    if (activity.loaded) {
        co_await m_lifecycle.stop();
        if (!self)
            co_return;
    }
    m_env.services.logger->info(u"Moving the LaunchAgent to the bundled server"_s);
    const auto written = writeLaunchAgent(m_paths, executable);
    // Reread even when the write failed, so that the store follows what is really in the file.
    m_store.reloadLaunchAgent();
    if (!written)
        m_store.setLastError(written.error().message);
    // A server that was not meant to run is not started by the move; only its status is refreshed.
    if (activity.shouldRun)
        co_await m_lifecycle.start();
    else
        co_await m_status.refreshStatus();
}

} // namespace vandril::service
