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

// Steps that belong to the user interface, injected by the application so
// that this library never depends on widgets.
struct ServiceHooks {
    // Shows the web-app window and hands it to the first-run flow.
    std::function<void()> presentAppWindow;
    // Asks the user for a server executable; nullopt when cancelled.
    std::function<std::optional<QString>()> pickServerExecutable;
};

// The one object that knows the state of the supervised server and offers
// every operation on it. Lives on the main thread; every published property
// notifies on each assignment.
class ServiceController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool isResponding READ isResponding NOTIFY isRespondingChanged)
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY startAtLoginChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString settingsError READ settingsError NOTIFY settingsErrorChanged)
    Q_PROPERTY(bool isPlistInstalled READ isPlistInstalled NOTIFY isPlistInstalledChanged)
    Q_PROPERTY(QString serverURLString READ serverURLString WRITE setServerURLString NOTIFY serverURLStringChanged)
    Q_PROPERTY(bool openWindowAtLaunch READ openWindowAtLaunch WRITE setOpenWindowAtLaunch NOTIFY openWindowAtLaunchChanged)
    // These two announce only changes: they come from the LaunchAgent, read
    // when it changes.
    Q_PROPERTY(qint64 launchAgentPort READ launchAgentPort NOTIFY launchAgentPortChanged)
    Q_PROPERTY(QString dataDirectory READ dataDirectory NOTIFY dataDirectoryChanged)

public:
    explicit ServiceController(ServiceEnvironment environment, ServiceHooks hooks = {}, QObject* parent = nullptr);
    ~ServiceController() override;
    Q_DISABLE_COPY_MOVE(ServiceController)

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    // False once a running server has missed its health check several polls
    // in a row (stopped with SIGSTOP, say); true whenever it is not running.
    [[nodiscard]] bool isResponding() const { return m_isResponding; }
    [[nodiscard]] bool startAtLogin() const { return m_startAtLogin; }
    [[nodiscard]] bool isWorking() const { return m_isWorking; }
    [[nodiscard]] QString lastError() const { return m_lastError; }
    // "Settings cannot be saved: FILE" while changes to the settings are lost.
    [[nodiscard]] QString settingsError() const { return m_settingsError; }
    [[nodiscard]] bool isPlistInstalled() const { return m_isPlistInstalled; }
    [[nodiscard]] QString serverURLString() const { return m_serverURLString; }
    [[nodiscard]] bool openWindowAtLaunch() const { return m_openWindowAtLaunch; }

    // Both persist at once.
    void setServerURLString(const QString& value);
    void setOpenWindowAtLaunch(bool value);

    void setHooks(ServiceHooks hooks) { m_hooks = std::move(hooks); }

    [[nodiscard]] const ServicePaths& paths() const { return m_paths; }
    // The service manager that runs the server, for reports that ask it too.
    [[nodiscard]] const ServiceManagerPointer& serviceManager() const { return m_manager; }
    [[nodiscard]] const platform::BundleInfo& bundle() const { return m_env.bundle; }
    // The trimmed server URL, or the default one when it does not parse.
    [[nodiscard]] QUrl serverURL() const;
    [[nodiscard]] QString dataDirectory() const;
    [[nodiscard]] qint64 launchAgentPort() const;
    // The LaunchAgent as last read: at start, after the application's own
    // edits, and when the watch sees the file change.
    [[nodiscard]] const KeptLaunchAgent& launchAgent() const { return m_agent; }
    // The server inside the application (or installed for every user), if any.
    [[nodiscard]] std::optional<QString> builtInServerExecutable() const;

    // Decides and does what the launch needs; whether a restart marker was found.
    QCoro::Task<bool> reconcileAtLaunch();
    QCoro::Task<> refreshStatus();
    // One health check of a running server, counted towards isResponding;
    // the poll loop runs it after every refresh.
    QCoro::Task<> probeHealth();
    // Whether the server answers its health check within the time.
    QCoro::Task<bool> waitForHealth(double timeoutSeconds);

    QCoro::Task<Result<void>> install(QString executable);
    void installFromPicker();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> uninstall();
    QCoro::Task<> setStartAtLogin(bool enabled);
    QCoro::Task<> changePort(int port);
    QCoro::Task<> restartAfterUpdate();

Q_SIGNALS:
    void isRunningChanged(bool value);
    void isRespondingChanged(bool value);
    void startAtLoginChanged(bool value);
    void isWorkingChanged(bool value);
    void lastErrorChanged(const QString& value);
    void settingsErrorChanged(const QString& value);
    void isPlistInstalledChanged(bool value);
    void serverURLStringChanged(const QString& value);
    void openWindowAtLaunchChanged(bool value);
    void launchAgentPortChanged(qint64 value);
    void dataDirectoryChanged(const QString& value);
    // The launch sequence has run; `restartMarker` as reconciliation found it.
    void launchSequenceFinished(bool restartMarker);

private:
    struct Activity {
        bool loaded = false;
        bool shouldRun = false;
    };

    void setIsRunning(bool value);
    void setIsResponding(bool value);
    void setStartAtLoginValue(bool value);
    void setIsWorking(bool value);
    void setLastError(const QString& value);
    void noteSettingsSaved();
    void setIsPlistInstalled(bool value);

    // Ends an error that was waiting for the user's next action.
    void clearKeptError();
    void reportEditFailure(const Error& error);
    // RunAtLoad of the LaunchAgent, true without one.
    [[nodiscard]] bool agentRunsAtLoad() const;
    // The program the LaunchAgent runs, or empty when it names none.
    [[nodiscard]] QString agentProgram();
    // Keeps a local server URL on the LaunchAgent's port.
    void syncServerURL();
    // Reads the LaunchAgent again and announces what changed.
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

    bool m_isRunning = false;
    bool m_isResponding = true;
    int m_missedHealthChecks = 0;
    bool m_startAtLogin = true;
    bool m_isWorking = false;
    QString m_lastError;
    // Whether m_lastError stays until the user acts, whatever the status.
    bool m_lastErrorKept = false;
    QString m_settingsError;
    bool m_isPlistInstalled = false;
    QString m_serverURLString;
    bool m_openWindowAtLaunch = false;
    // The process the last status refresh saw, or 0.
    qint64 m_refreshedPid = -1;
};

} // namespace vandril::service
