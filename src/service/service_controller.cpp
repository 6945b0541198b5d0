/*
 * Builds the controller, connects it to its sources of change and keeps the state it publishes.
 * The LaunchAgent is read once during construction and again when its watch reports a change; the
 * manager's listener, the poll loop and the queued launch sequence bring in the rest. The setters
 * go through publish(), which emits stateChanged only for a real difference. Construction has an
 * order to keep: the first state is filled before the watch, the listener and the loops are set
 * up.
 */
#include "service/service_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/files.h"
#include "platform/logger.h"
#include "platform/preferences.h"
#include "service/launch_agent.h"

#include <QMetaObject>
#include <QPointer>

namespace vandril::service {

using platform::detach;

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace files = platform::files;

namespace {

constexpr auto kPollInterval = 3s;

} // namespace

// Members are initialised in the order the class declares them, and later ones use earlier ones:
// m_paths needs m_env, and m_agent and the watch need m_paths. The watch's callback changes
// m_state, which is declared after it, so the watch is started only in the body.
ServiceController::ServiceController(ServiceEnvironment environment, ServiceHooks hooks, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_hooks(std::move(hooks))
    , m_paths(m_env.user.folders)
    , m_agent(m_paths.launchAgentFile)
    , m_manager(m_env.manager)
    , m_plistWatch(m_env.services.fileWatcher, m_env.services.clock, m_paths.launchAgentFile,
                   [this] { reloadLaunchAgent(); })
{
    const platform::Services& s = m_env.services;
    Q_ASSERT(s.preferences && s.logger && s.processRunner && s.http && s.clock && s.fileWatcher && s.loginItem);
    Q_ASSERT(m_manager);

    m_state.installed = files::exists(m_paths.launchAgentFile);
    // Before anyone listens: the first state already has them.
    reloadLaunchAgent();
    // Without a LaunchAgent file the constructor leaves the watch unstarted.
    if (m_state.installed)
        m_plistWatch.start();
    // A manager that announces changes moves the panel at once, not at the
    // next poll.
    m_manager->setChangeListener([guard = QPointer<ServiceController>(this)] {
        if (guard)
            guard->onManagerChanged();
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

// ---- Published state ------------------------------------------------------

template <typename Change>
void ServiceController::publish(Change change)
{
    // The change is made on a copy, so several fields set in one call are announced by one signal.
    ServiceState next = m_state;
    change(next);
    // Equality decides whether the copy is kept at all: a field that the comparison ignored would
    // be lost here when it alone changed.
    if (next == m_state)
        return;
    // Stored before the signal, so a directly connected slot that calls state() sees the new
    // values.
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

void ServiceController::setIsRunning(bool value)
{
    // The count lies outside the published state, so it is cleared even when nothing is announced;
    // the next run must not inherit misses from this one.
    if (!value)
        m_missedHealthChecks = 0;
    publish([value](ServiceState& s) {
        s.running = value;
        // A server that is not running is not "not responding".
        if (!value)
            s.responding = true;
    });
}

void ServiceController::setIsResponding(bool value)
{
    publish([value](ServiceState& s) { s.responding = value; });
}

void ServiceController::setStartAtLoginValue(bool value)
{
    publish([value](ServiceState& s) { s.startAtLogin = value; });
}

void ServiceController::setIsWorking(bool value)
{
    publish([value](ServiceState& s) { s.working = value; });
}

void ServiceController::setLastError(const QString& value)
{
    // Setting an error, even an empty one, ends the hold on the previous one. Code that wants the
    // new error kept must set the flag after this call.
    m_lastErrorKept = false;
    publish([&value](ServiceState& s) { s.lastError = value; });
}

void ServiceController::noteSettingsSaved()
{
    const QString file = m_env.services.preferences->lastWriteError();
    const QString error = file.isEmpty() ? QString() : u"Settings cannot be saved: "_s + file;
    // Logged only when the text differs from the error already shown, so repeated failures with
    // the same text give one log entry. An empty error clears the state's message without logging.
    if (!error.isEmpty() && error != m_state.settingsError)
        m_env.services.logger->error(error);
    publish([&error](ServiceState& s) { s.settingsError = error; });
}

void ServiceController::setIsPlistInstalled(bool value)
{
    publish([value](ServiceState& s) { s.installed = value; });
}

// ---- Reads ----------------------------------------------------------------

void ServiceController::reloadLaunchAgent()
{
    m_agent.reload();
    const std::optional<LaunchAgent>& agent = m_agent.value();
    // Without a readable LaunchAgent, port and folder fall back to the defaults, so the state
    // never keeps values from an earlier read. An agent that names no data directory gets the
    // default folder but keeps its own port.
    const qint64 port = agent ? agent->port : kDefaultPort;
    const QString folder = agent && agent->dataDirectory ? *agent->dataDirectory : m_paths.defaultDataFolder;
    publish([port, &folder](ServiceState& s) {
        s.port = port;
        s.dataDirectory = folder;
    });
}

bool ServiceController::agentRunsAtLoad() const
{
    const std::optional<LaunchAgent>& agent = m_agent.value();
    return agent ? agent->runAtLoad : true;
}

QString ServiceController::agentProgram() const
{
    const std::optional<LaunchAgent>& agent = m_agent.value();
    // Both a missing argument list and an empty one give an empty string, since value(0) tolerates
    // an index out of range.
    return agent ? agent->programArguments.value_or(QStringList()).value(0) : QString();
}

std::optional<QString> ServiceController::builtInServerExecutable() const
{
    return service::builtInServerExecutable(m_env.bundle.bundlePath, m_paths.systemServerFolder);
}


} // namespace vandril::service
