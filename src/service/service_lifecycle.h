#pragma once

#include "platform/result.h"
#include "service/service_environment.h"
#include "service/service_paths.h"
#include "service/service_store.h"
#include "service/status_follower.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vandril::service {

// What is done to the service when someone asks: install, start, stop,
// uninstall and the changes to a running service. Each operation marks the
// state as working while it runs and ends with a fresh status.
class ServiceLifecycle final : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the lifecycle.
    ServiceLifecycle(const ServiceEnvironment& environment, const ServicePaths& paths, ServiceStore& store,
                     StatusFollower& status, QObject* parent = nullptr);
    ~ServiceLifecycle() override;
    Q_DISABLE_COPY_MOVE(ServiceLifecycle)

    // The server inside the application (or installed for every user), if any.
    [[nodiscard]] std::optional<QString> builtInServerExecutable() const;

    // Installs the built-in server; without one, says that a server
    // executable is needed and leaves the asking to whoever listens.
    void setUp();
    QCoro::Task<Result<void>> install(QString executable);
    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> uninstall();
    QCoro::Task<> setStartAtLogin(bool enabled);
    QCoro::Task<> changePort(int port);
    QCoro::Task<> restartAfterUpdate();

Q_SIGNALS:
    // An install has written the LaunchAgent and started the server, whoever
    // asked for it.
    void installed();
    // A set up found no built-in server: the caller of install() must name one.
    void serverExecutableNeeded();

private:
    [[nodiscard]] ManagerWaits waits() const;
    // Whether the process started is still the one running a moment later;
    // `cameUp` tells whether one was seen at all.
    QCoro::Task<bool> stillUpAfterStart(bool* cameUp);
    // Why the server is not running after a start, or empty when unknown.
    QCoro::Task<QString> startFailureReason(qint64 standardErrorSize, bool cameUp);
    // Stops the job; with `unload` the service manager forgets it as well.
    QCoro::Task<> stopJob(bool unload);
    void reportEditFailure(const Error& error);

    const ServiceEnvironment& m_env;
    const ServicePaths& m_paths;
    ServiceStore& m_store;
    StatusFollower& m_status;
    ServiceManagerPointer m_manager;
};

} // namespace vandril::service
