#pragma once

#include "platform/bundle_info.h"
#include "platform/process_runner.h"
#include "platform/result.h"
#include "platform/tools.h"
#include "platform/user_environment.h"
#include "service/service_paths.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vandril::platform {
class FileWatch;
class FileWatcher;
class HttpClient;
class Logger;
class LoginItem;
class Pauser;
class Preferences;
class ProcessRunner;
} // namespace vandril::platform

namespace vandril::service {

// Everything the controller needs of the outside world. The pointed-to
// objects must outlive the controller.
struct ServiceEnvironment {
    platform::UserEnvironment user;
    platform::BundleInfo bundle;
    platform::ToolPaths tools;
    platform::Preferences* preferences = nullptr;
    platform::Logger* logger = nullptr;
    platform::ProcessRunner* processRunner = nullptr;
    platform::HttpClient* http = nullptr;
    platform::Pauser* pauser = nullptr;
    platform::FileWatcher* fileWatcher = nullptr;
    platform::LoginItem* loginItem = nullptr;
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

struct ServiceActivity {
    bool loaded = false;
    bool shouldRun = false;
};

// The one object that knows the state of the supervised server and offers
// every operation on it. Lives on the main thread; every published property
// notifies on each assignment.
class ServiceController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY startAtLoginChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isPlistInstalled READ isPlistInstalled NOTIFY isPlistInstalledChanged)
    Q_PROPERTY(QString serverURLString READ serverURLString WRITE setServerURLString NOTIFY serverURLStringChanged)
    Q_PROPERTY(bool openWindowAtLaunch READ openWindowAtLaunch WRITE setOpenWindowAtLaunch NOTIFY openWindowAtLaunchChanged)

public:
    explicit ServiceController(ServiceEnvironment environment, ServiceHooks hooks = {}, QObject* parent = nullptr);
    ~ServiceController() override;
    Q_DISABLE_COPY_MOVE(ServiceController)

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool startAtLogin() const { return m_startAtLogin; }
    [[nodiscard]] bool isWorking() const { return m_isWorking; }
    [[nodiscard]] QString lastError() const { return m_lastError; }
    [[nodiscard]] bool isPlistInstalled() const { return m_isPlistInstalled; }
    [[nodiscard]] QString serverURLString() const { return m_serverURLString; }
    [[nodiscard]] bool openWindowAtLaunch() const { return m_openWindowAtLaunch; }

    // Both persist at once.
    void setServerURLString(const QString& value);
    void setOpenWindowAtLaunch(bool value);

    void setHooks(ServiceHooks hooks) { m_hooks = std::move(hooks); }

    [[nodiscard]] const ServicePaths& paths() const { return m_paths; }
    [[nodiscard]] const ServiceEnvironment& environment() const { return m_env; }
    [[nodiscard]] platform::Preferences& preferences() const { return *m_env.preferences; }

    // The trimmed server URL, or the default one when it does not parse.
    [[nodiscard]] QUrl serverURL() const;
    [[nodiscard]] static bool isValidServerURL(const QString& text);
    // Keeps a local server URL on the LaunchAgent's port.
    void syncServerURL();
    [[nodiscard]] QString dataDirectory() const;

    // LaunchAgent reads and lookups.
    [[nodiscard]] qint64 launchAgentPort() const;
    [[nodiscard]] std::optional<QString> launchAgentDataDirectory() const;
    [[nodiscard]] QCoro::Task<bool> readRunAtLoad() const;
    [[nodiscard]] std::optional<QString> builtInServerExecutable() const;
    [[nodiscard]] static std::optional<qint64> serverBuildNumber(const QString& programPath);
    [[nodiscard]] Result<void> writeLaunchAgent(const QString& program) const;

    // Service-manager targets: gui/<uid> and gui/<uid>/com.vandril.app.
    [[nodiscard]] QString domainTarget() const;
    [[nodiscard]] QString serviceTarget() const;

    // Launch reconciliation.
    [[nodiscard]] bool consumeRestartMarker();
    QCoro::Task<bool> reconcileAtLaunch();

    // Status.
    QCoro::Task<bool> isServiceProcessRunning();
    QCoro::Task<> refreshStatus();
    QCoro::Task<bool> waitForHealth(double timeoutSeconds);
    void startPlistWatcher();

    // Lifecycle.
    QCoro::Task<Result<void>> install(QString executable);
    void installFromPicker();
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> uninstall();
    QCoro::Task<> setStartAtLogin(bool enabled);
    QCoro::Task<> changePort(int port);
    QCoro::Task<> moveToBuiltInServer(QString executable);
    QCoro::Task<> restartAfterUpdate();
    QCoro::Task<int> launchctl(QStringList arguments);
    QCoro::Task<ServiceActivity> serviceActivity();

Q_SIGNALS:
    void isRunningChanged(bool value);
    void startAtLoginChanged(bool value);
    void isWorkingChanged(bool value);
    void lastErrorChanged(const QString& value);
    void isPlistInstalledChanged(bool value);
    void serverURLStringChanged(const QString& value);
    void openWindowAtLaunchChanged(bool value);
    // The launch sequence has run; `restartMarker` as reconciliation found it.
    void launchSequenceFinished(bool restartMarker);

private:
    void setIsRunning(bool value);
    void setStartAtLoginValue(bool value);
    void setIsWorking(bool value);
    void setLastError(const QString& value);
    void setIsPlistInstalled(bool value);

    QCoro::Task<> launchSequence();
    static QCoro::Task<> pollLoop(QPointer<ServiceController> self, platform::Pauser* pauser,
                                  std::shared_ptr<bool> cancelled);
    QCoro::Task<platform::ProcessResult> runLaunchctl(QStringList arguments);
    QCoro::Task<> pause(std::chrono::milliseconds duration);
    void cancelPlistWatcher();
    void onPlistEvents(int events);

    ServiceEnvironment m_env;
    ServiceHooks m_hooks;
    ServicePaths m_paths;

    bool m_isRunning = false;
    bool m_startAtLogin = true;
    bool m_isWorking = false;
    QString m_lastError;
    bool m_isPlistInstalled = false;
    QString m_serverURLString;
    bool m_openWindowAtLaunch = false;

    std::shared_ptr<bool> m_pollCancelled;
    std::unique_ptr<platform::FileWatch, void (*)(platform::FileWatch*)> m_plistWatcher;
};

} // namespace vandril::service
