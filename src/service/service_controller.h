#pragma once

#include "platform/bundle_info.h"
#include "platform/result.h"
#include "service/launch_reconciliation.h"
#include "service/service_environment.h"
#include "service/service_lifecycle.h"
#include "service/service_manager.h"
#include "service/service_paths.h"
#include "service/service_state.h"
#include "service/service_store.h"
#include "service/status_follower.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vandril::service {

// The service as the application sees it: the state of the supervised
// server and the operations on it, over the pieces that do the work. Lives
// on the main thread. It opens no window: it says what happened (installed,
// the launch sequence finished, a server executable is needed) and the
// application decides what to show.
class ServiceController final : public QObject {
    Q_OBJECT

public:
    explicit ServiceController(ServiceEnvironment environment, QObject* parent = nullptr);
    ~ServiceController() override;
    Q_DISABLE_COPY_MOVE(ServiceController)

    // What is known of the service now; stateChanged() tells each change.
    [[nodiscard]] const ServiceState& state() const { return m_store.state(); }

    // Another writer of the same preferences has written.
    void noteSettingsSaved() { m_store.noteSettingsSaved(); }

    [[nodiscard]] const ServicePaths& paths() const { return m_paths; }
    // The service manager that runs the server, for reports that ask it too.
    [[nodiscard]] const ServiceManagerPointer& serviceManager() const { return m_env.manager; }
    [[nodiscard]] const platform::BundleInfo& bundle() const { return m_env.bundle; }
    [[nodiscard]] std::optional<QString> builtInServerExecutable() const
    {
        return m_lifecycle.builtInServerExecutable();
    }

    QCoro::Task<> refreshStatus() { return m_status.refreshStatus(); }
    QCoro::Task<bool> waitForHealth(double timeoutSeconds) { return m_status.waitForHealth(timeoutSeconds); }
    QCoro::Task<bool> refreshStatusAndHealth(double timeoutSeconds)
    {
        return m_status.refreshStatusAndHealth(timeoutSeconds);
    }

    // The last error a look at the service shows (the command line's
    // status), from the last status refresh and the server's standard error.
    [[nodiscard]] QString lastErrorForStatus() const;

    // Installs the built-in server, or announces serverExecutableNeeded().
    void setUp() { m_lifecycle.setUp(); }
    QCoro::Task<Result<void>> install(QString executable) { return m_lifecycle.install(std::move(executable)); }
    QCoro::Task<> start() { return m_lifecycle.start(); }
    QCoro::Task<> stop() { return m_lifecycle.stop(); }
    QCoro::Task<> uninstall() { return m_lifecycle.uninstall(); }
    QCoro::Task<> setStartAtLogin(bool enabled) { return m_lifecycle.setStartAtLogin(enabled); }
    QCoro::Task<> changePort(int port) { return m_lifecycle.changePort(port); }

    // The pieces, for tests and tools that drive one directly.
    [[nodiscard]] ServiceStore& store() { return m_store; }
    [[nodiscard]] StatusFollower& status() { return m_status; }
    [[nodiscard]] ServiceLifecycle& lifecycle() { return m_lifecycle; }
    [[nodiscard]] LaunchReconciliation& reconciliation() { return m_reconciliation; }

Q_SIGNALS:
    // Whenever the state differs from the one announced before, and only then.
    void stateChanged(const vandril::service::ServiceState& state);
    // A status refresh has run, whether or not it changed anything: the
    // beat of whatever retries on the poll (a page that failed to load).
    void statusRefreshed();
    // An install has written the LaunchAgent and started the server, whoever
    // asked for it.
    void installed();
    // A set up found no built-in server: the application asks the user for
    // one and installs it.
    void serverExecutableNeeded();
    // The launch sequence has run; `restartMarker` as reconciliation found it.
    void launchSequenceFinished(bool restartMarker);

private:
    ServiceEnvironment m_env;
    ServicePaths m_paths;
    // In the order they depend on each other: each piece dies before those
    // it uses, so that work it leaves behind ends with it.
    ServiceStore m_store;
    StatusFollower m_status;
    ServiceLifecycle m_lifecycle;
    LaunchReconciliation m_reconciliation;
};

} // namespace vandril::service
