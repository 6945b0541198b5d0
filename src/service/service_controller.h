#pragma once

#include "platform/bundle_info.h"
#include "platform/port_owner.h"
#include "platform/result.h"
#include "platform/services.h"
#include "platform/tools.h"
#include "platform/user_environment.h"
#include "service/launch_agent.h"
#include "service/launch_agent_watch.h"
#include "service/service_manager.h"
#include "service/service_paths.h"
#include "service/service_state.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vandril::service {

// Everything the controller needs of the outside world.
struct ServiceEnvironment {
    platform::UserEnvironment user;
    platform::BundleInfo bundle;
    platform::ToolPaths tools;
    platform::Services services;
    // Who holds a port the server could not take.
    platform::PortOwnerLookup portOwner = platform::listeningProcess;
    // The service manager that runs the server.
    ServiceManagerPointer manager;
    // The other manager of this machine, if any: a job it still runs is
    // moved to `manager` at launch.
    ServiceManagerPointer formerManager;
    // Tests drive these by hand.
    bool startLaunchSequence = true;
    bool startPollLoop = true;
};

// The one step that asks the user, injected by the application so that this
// library never depends on widgets.
struct ServiceHooks {
    // Asks the user for a server executable; nullopt when cancelled.
    std::function<std::optional<QString>()> pickServerExecutable;
};

// The one object that knows the state of the supervised server and offers
// every operation on it. Lives on the main thread. It opens no window: it
// says what happened (installed, the launch sequence finished) and the
// application decides what to show.
class ServiceController final : public QObject {
    Q_OBJECT

public:
    explicit ServiceController(ServiceEnvironment environment, ServiceHooks hooks = {}, QObject* parent = nullptr);
    ~ServiceController() override;
    Q_DISABLE_COPY_MOVE(ServiceController)

    [[nodiscard]] const ServiceState& state() const { return m_state; }
    [[nodiscard]] bool isRunning() const { return m_state.running; }
    [[nodiscard]] bool isResponding() const { return m_state.responding; }
    [[nodiscard]] bool startAtLogin() const { return m_state.startAtLogin; }
    [[nodiscard]] bool isWorking() const { return m_state.working; }
    [[nodiscard]] QString lastError() const { return m_state.lastError; }
    [[nodiscard]] QString settingsError() const { return m_state.settingsError; }
    [[nodiscard]] bool isPlistInstalled() const { return m_state.installed; }

    // Another writer of the same preferences has written: the state's
    // settings error follows what the store says now.
    void noteSettingsSaved();

    void setHooks(ServiceHooks hooks) { m_hooks = std::move(hooks); }

    [[nodiscard]] const ServicePaths& paths() const { return m_paths; }
    // The service manager that runs the server, for reports that ask it too.
    [[nodiscard]] const ServiceManagerPointer& serviceManager() const { return m_manager; }
    [[nodiscard]] const platform::BundleInfo& bundle() const { return m_env.bundle; }
    [[nodiscard]] QString dataDirectory() const { return m_state.dataDirectory; }
    [[nodiscard]] qint64 launchAgentPort() const { return m_state.port; }
    // The LaunchAgent as last read: at start, after the application's own
    // edits, and when the watch sees the file change.
    [[nodiscard]] const KeptLaunchAgent& launchAgent() const { return m_agent; }
    // The server inside the application (or installed for every user), if any.
    [[nodiscard]] std::optional<QString> builtInServerExecutable() const;

    // Decides and does what the launch needs; whether a restart marker was found.
    QCoro::Task<bool> reconcileAtLaunch();
    QCoro::Task<> refreshStatus();
    // Reads the state after the manager said it changed; see followChanges().
    void onManagerChanged();
    QCoro::Task<> followChanges();
    // One health check of a running server, counted towards isResponding;
    // the poll loop runs it after every refresh.
    QCoro::Task<> probeHealth();
    // Whether the server answers its health check within the time.
    QCoro::Task<bool> waitForHealth(double timeoutSeconds);
    // refreshStatus(), and whether the server, if it runs, answers within
    // the time: a one-off look with a single query of the manager.
    QCoro::Task<bool> refreshStatusAndHealth(double timeoutSeconds);

    QCoro::Task<Result<void>> install(QString executable);
    void installFromPicker();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> uninstall();
    QCoro::Task<> setStartAtLogin(bool enabled);
    QCoro::Task<> changePort(int port);
    QCoro::Task<> restartAfterUpdate();

Q_SIGNALS:
    // Whenever the state differs from the one announced before, and only then.
    void stateChanged(const vandril::service::ServiceState& state);
    // A status refresh has run, whether or not it changed anything: the
    // beat of whatever retries on the poll (a page that failed to load).
    void statusRefreshed();
    // An install has written the LaunchAgent and started the server, whoever
    // asked for it.
    void installed();
    // The launch sequence has run; `restartMarker` as reconciliation found it.
    void launchSequenceFinished(bool restartMarker);

private:
    struct Activity {
        bool loaded = false;
        bool shouldRun = false;
    };

    // Changes the state and announces it if anything differs.
    template <typename Change>
    void publish(Change change);
    void setIsRunning(bool value);
    void setIsResponding(bool value);
    void setStartAtLoginValue(bool value);
    void setIsWorking(bool value);
    void setLastError(const QString& value);
    void setIsPlistInstalled(bool value);

    // Ends an error that was waiting for the user's next action.
    void clearKeptError();
    void reportEditFailure(const Error& error);
    // RunAtLoad of the LaunchAgent, true without one.
    [[nodiscard]] bool agentRunsAtLoad() const;
    // The program the LaunchAgent runs, or empty when it names none.
    [[nodiscard]] QString agentProgram() const;
    // Reads the LaunchAgent again; its port and data folder go into the state.
    void reloadLaunchAgent();
    [[nodiscard]] bool consumeRestartMarker();
    QCoro::Task<> launchSequence();
    // The poll loop's step: the status, then the health of a running server.
    QCoro::Task<> pollOnce();
    [[nodiscard]] QUrl healthURL() const;
    QCoro::Task<Activity> serviceActivity();
    // Whether the process started is still the one running a moment later;
    // `cameUp` tells whether one was seen at all.
    QCoro::Task<bool> stillUpAfterStart(bool* cameUp);
    // Why the server is not running after a start, or empty when unknown.
    QCoro::Task<QString> startFailureReason(qint64 standardErrorSize, bool cameUp);
    // Stops the job; with `unload` the service manager forgets it as well.
    QCoro::Task<> stopJob(bool unload);
    [[nodiscard]] ManagerWaits waits() const;
    // Stops and unloads a job the former manager still has; whether it
    // should run on under the current one.
    QCoro::Task<bool> leaveFormerManager();
    QCoro::Task<> moveToBuiltInServer(QString executable);
    QCoro::Task<> finishInstall();

    ServiceEnvironment m_env;
    ServiceHooks m_hooks;
    ServicePaths m_paths;
    KeptLaunchAgent m_agent;
    ServiceManagerPointer m_manager;
    LaunchAgentWatch m_plistWatch;

    ServiceState m_state;
    int m_missedHealthChecks = 0;
    // Whether the last error stays until the user acts, whatever the status.
    bool m_lastErrorKept = false;
    // The process the last status refresh saw, or 0.
    qint64 m_refreshedPid = -1;
    // A read after a change is under way, and another change came meanwhile.
    bool m_followingChanges = false;
    bool m_changedSinceRead = false;
};

} // namespace vandril::service
