/*
 * Holds the one ServiceState and announces its changes. Each setter hands publish() a small edit,
 * and publish() emits changed() only if the edited copy differs from the current state. The
 * LaunchAgent feeds the same path: reloadLaunchAgent() runs at construction, from the watch's
 * callback and on request, and puts the port and data folder into the state. Errors carry one
 * extra flag outside the state, which tells whether a status refresh may clear them.
 */
#include "service/service_store.h"

#include "platform/files.h"
#include "platform/logger.h"
#include "platform/preferences.h"

namespace vandril::service {

using namespace Qt::StringLiterals;

ServiceStore::ServiceStore(const ServicePaths& paths, const platform::Services& services, QObject* parent)
    : QObject(parent)
    , m_paths(paths)
    , m_services(services)
    , m_agent(paths.launchAgentFile)
    , m_watch(services.fileWatcher, services.clock, paths.launchAgentFile, [this] { reloadLaunchAgent(); })
{
    // Only the file's existence counts here; its content is read separately below.
    m_state.installed = platform::files::exists(m_paths.launchAgentFile);
    // Before anyone listens: the first state already has them.
    reloadLaunchAgent();
    if (m_state.installed)
        m_watch.start();
}

ServiceStore::~ServiceStore() = default;

// The state is replaced before the signal goes out, so a slot that calls state() already reads the
// new value.
template <typename Change>
void ServiceStore::publish(Change change)
{
    ServiceState next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed(m_state);
}

void ServiceStore::setRunning(bool value)
{
    publish([value](ServiceState& s) {
        // Both fields change in one edit: a server that was running but not responding goes to
        // stopped with a single signal, with no half-changed state in between.
        s.running = value;
        if (!value)
            s.responding = true;
    });
}

void ServiceStore::setResponding(bool value)
{
    publish([value](ServiceState& s) { s.responding = value; });
}

void ServiceStore::setManagerAnswers(bool value)
{
    publish([value](ServiceState& s) { s.managerAnswers = value; });
}

void ServiceStore::setStartAtLogin(bool value)
{
    publish([value](ServiceState& s) { s.startAtLogin = value; });
}

void ServiceStore::setWorking(bool value)
{
    publish([value](ServiceState& s) { s.working = value; });
}

void ServiceStore::setInstalled(bool value)
{
    publish([value](ServiceState& s) { s.installed = value; });
}

void ServiceStore::setDefinition(bool masked, const QString& overriddenBy)
{
    publish([masked, &overriddenBy](ServiceState& s) {
        s.masked = masked;
        s.overriddenBy = overriddenBy;
    });
}

void ServiceStore::setLastError(const QString& value)
{
    m_lastErrorKept = false;
    publish([&value](ServiceState& s) { s.lastError = value; });
}

void ServiceStore::keepLastError(const QString& value)
{
    setLastError(value);
    // Set after the call, because setLastError() resets the flag.
    m_lastErrorKept = true;
}

void ServiceStore::clearKeptError()
{
    if (m_lastErrorKept)
        setLastError(QString());
}

void ServiceStore::noteSettingsSaved()
{
    const QString file = m_services.preferences->lastWriteError();
    // An empty file name means the last write succeeded, and the empty text then clears the
    // earlier error. The comparison with the state must come before publish() overwrites it:
    // repeated failures on the same file are logged once.
    const QString error = file.isEmpty() ? QString() : tr("Settings cannot be saved: %1").arg(file);
    // The log stays in English for whoever reads it later.
    if (!error.isEmpty() && error != m_state.settingsError)
        m_services.logger->error(u"Settings cannot be saved: "_s + file);
    publish([&error](ServiceState& s) { s.settingsError = error; });
}

void ServiceStore::reloadLaunchAgent()
{
    m_agent.reload();
    const std::optional<LaunchAgent>& agent = m_agent.value();
    const qint64 port = agent ? agent->port : kDefaultPort;
    // The default folder also serves a LaunchAgent that names none, while the port falls back only
    // without a LaunchAgent.
    const QString folder = agent && agent->dataDirectory ? *agent->dataDirectory : m_paths.defaultDataFolder;
    publish([port, &folder](ServiceState& s) {
        s.port = port;
        s.dataDirectory = folder;
    });
}

void ServiceStore::watchLaunchAgent(bool on)
{
    if (on)
        m_watch.start();
    else
        m_watch.stop();
}

bool ServiceStore::agentRunsAtLoad() const
{
    const std::optional<LaunchAgent>& agent = m_agent.value();
    return agent ? agent->runAtLoad : true;
}

QString ServiceStore::agentProgram() const
{
    const std::optional<LaunchAgent>& agent = m_agent.value();
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    return agent ? agent->programArguments.value_or(QStringList()).value(0) : QString();
}

} // namespace vandril::service
