#pragma once

#include "platform/services.h"
#include "service/launch_agent.h"
#include "service/launch_agent_watch.h"
#include "service/service_paths.h"
#include "service/service_state.h"

#include <QObject>
#include <QString>

namespace vandril::service {

// What is known of the service: the state everyone redraws from and the
// LaunchAgent its port, data folder and start at login are read from. The
// one writer of the state, and the one that announces it, each change once.
class ServiceStore final : public QObject {
    Q_OBJECT
public:
    // `paths` and the services must outlive the store.
    ServiceStore(const ServicePaths& paths, const platform::Services& services, QObject* parent = nullptr);
    ~ServiceStore() override;
    Q_DISABLE_COPY_MOVE(ServiceStore)

    [[nodiscard]] const ServiceState& state() const { return m_state; }

    // A server that is not running is not "not responding" either.
    void setRunning(bool value);
    void setResponding(bool value);
    void setManagerAnswers(bool value);
    void setStartAtLogin(bool value);
    void setWorking(bool value);
    void setInstalled(bool value);
    // What the manager says of the job's definition: masked, overridden.
    void setDefinition(bool masked, const QString& overriddenBy);
    // An error that any later status refresh may clear once the server runs.
    void setLastError(const QString& value);
    // An error that stays until the user's next action, whatever the status:
    // the service runs on as before, so a refresh would take it for stale.
    void keepLastError(const QString& value);
    [[nodiscard]] bool lastErrorKept() const { return m_lastErrorKept; }
    // Ends an error that was waiting for the user's next action.
    void clearKeptError();
    // Another writer of the same preferences has written: the settings error
    // follows what the store says now.
    void noteSettingsSaved();

    // The LaunchAgent as last read: at start, after the application's own
    // edits, and when the watch sees the file change.
    [[nodiscard]] const KeptLaunchAgent& launchAgent() const { return m_agent; }
    // Reads the LaunchAgent again; its port and data folder go into the state.
    void reloadLaunchAgent();
    // Follows edits of the LaunchAgent made outside the application while one
    // is installed.
    void watchLaunchAgent(bool on);
    // RunAtLoad of the LaunchAgent, true without one.
    [[nodiscard]] bool agentRunsAtLoad() const;
    // The program the LaunchAgent runs, or empty when it names none.
    [[nodiscard]] QString agentProgram() const;

Q_SIGNALS:
    // Whenever the state differs from the one announced before, and only then.
    void changed(const vandril::service::ServiceState& state);

private:
    template <typename Change>
    void publish(Change change);

    const ServicePaths& m_paths;
    platform::Services m_services;
    ServiceState m_state;
    bool m_lastErrorKept = false;
    KeptLaunchAgent m_agent;
    LaunchAgentWatch m_watch;
};

} // namespace vandril::service
