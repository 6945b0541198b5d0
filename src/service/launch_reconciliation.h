#pragma once

#include "service/service_environment.h"
#include "service/service_lifecycle.h"
#include "service/service_paths.h"
#include "service/service_store.h"
#include "service/status_follower.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vandril::service {

// What the application does to the service at launch: reconcile the
// installed service with this build (install, finish, update, move to the
// built-in server or to the current manager), then say that it has.
class LaunchReconciliation final : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the reconciliation.
    LaunchReconciliation(const ServiceEnvironment& environment, const ServicePaths& paths, ServiceStore& store,
                         StatusFollower& status, ServiceLifecycle& lifecycle, QObject* parent = nullptr);
    ~LaunchReconciliation() override;
    Q_DISABLE_COPY_MOVE(LaunchReconciliation)

    // reconcileAtLaunch(), then launchSequenceFinished().
    QCoro::Task<> launchSequence();
    // Decides and does what the launch needs; whether a restart marker was found.
    QCoro::Task<bool> reconcileAtLaunch();

Q_SIGNALS:
    // The launch sequence has run; `restartMarker` as reconciliation found it.
    void launchSequenceFinished(bool restartMarker);

private:
    [[nodiscard]] bool consumeRestartMarker();
    // Stops and unloads a job the former manager still has; whether it
    // should run on under the current one.
    QCoro::Task<bool> leaveFormerManager();
    QCoro::Task<> moveToBuiltInServer(QString executable);
    QCoro::Task<> finishInstall();
    // Turns start at login on again where the manager lost it.
    QCoro::Task<> repairStartAtLogin();

    const ServiceEnvironment& m_env;
    const ServicePaths& m_paths;
    ServiceStore& m_store;
    StatusFollower& m_status;
    ServiceLifecycle& m_lifecycle;
};

} // namespace vandril::service
