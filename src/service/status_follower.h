#pragma once

#include "platform/services.h"
#include "service/service_manager.h"
#include "service/service_store.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace vandril::service {

// What happens to the service between operations: the service manager's
// view of the job, read every poll and at once when the manager announces a
// change, and whether a running server still answers its health check.
class StatusFollower final : public QObject {
    Q_OBJECT
public:
    // What the job is doing as the manager sees it.
    struct Activity {
        bool loaded = false;
        // Running, or loaded to start at login.
        bool shouldRun = false;
    };

    // `store` and the services must outlive the follower.
    StatusFollower(ServiceStore& store, ServiceManagerPointer manager, const platform::Services& services,
                   QObject* parent = nullptr);
    ~StatusFollower() override;
    Q_DISABLE_COPY_MOVE(StatusFollower)

    // Refreshes the status, then probes the health, every few seconds for as
    // long as the follower lives.
    void startPolling();

    QCoro::Task<> refreshStatus();
    // Whether the server runs, as an operation found it; every write of it
    // goes through here, as it restarts the count of missed health checks.
    void setRunning(bool value);
    QCoro::Task<Activity> activity();
    // The job as the last status refresh found it.
    [[nodiscard]] const JobState& lastJob() const { return m_lastJob; }

    // One health check of a running server, counted towards `responding`.
    QCoro::Task<> probeHealth();
    // Whether the server answers its health check within the time.
    QCoro::Task<bool> waitForHealth(double timeoutSeconds);
    // refreshStatus(), and whether the server, if it runs, answers within
    // the time: a one-off look with a single query of the manager.
    QCoro::Task<bool> refreshStatusAndHealth(double timeoutSeconds);

Q_SIGNALS:
    // A status refresh has run, whether or not it changed anything.
    void refreshed();

private:
    // Reads the state after the manager said it changed, one read at a time.
    void onManagerChanged();
    QCoro::Task<> followChanges();
    QCoro::Task<> pollOnce();
    [[nodiscard]] QUrl healthURL() const;

    ServiceStore& m_store;
    ServiceManagerPointer m_manager;
    platform::Services m_services;
    JobState m_lastJob;
    int m_missedHealthChecks = 0;
    // The process the last status refresh saw, or 0.
    qint64 m_refreshedPid = -1;
    // A read after a change is under way, and another change came meanwhile.
    bool m_followingChanges = false;
    bool m_changedSinceRead = false;
};

} // namespace vandril::service
