#pragma once

#include "service/service_manager.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace vandril::platform {
class Clock;
}

namespace vandril::service {

// Whether the user's systemd manager answers on `bus`.
[[nodiscard]] bool systemdAnswers(const QDBusConnection& bus);

// A new connection to the session bus under `name`, replacing any earlier
// one of that name; a disconnected one when the bus does not answer at once.
// Qt's shared session connection never comes back once the bus restarts.
[[nodiscard]] QDBusConnection connectSessionBus(const QString& name);
// The same at `address`: the bus a program found at its start, when the
// toolkit has since been kept off it (platform::keepToolkitOffSessionBus).
[[nodiscard]] QDBusConnection connectSessionBus(const QString& name, const QString& address);

// Where the systemd manager finds the unit and what it writes the server's
// output to.
struct SystemdUnitFiles {
    QString unitFolder;     // $XDG_CONFIG_HOME/systemd/user
    QString standardOutput; // the files the log window reads
    QString standardError;
};

// The user's systemd manager, over D-Bus only: the job is a unit rendered
// from the LaunchAgent, and its state the unit's properties, which the
// manager announces as they change.
class SystemdServiceManager final : public QObject, public ServiceManager {
    Q_OBJECT
public:
    // `clock` times the wait for a job to end; it must outlive the manager.
    SystemdServiceManager(QDBusConnection bus, SystemdUnitFiles files, const platform::Clock& clock,
                          QObject* parent = nullptr);
    ~SystemdServiceManager() override;
    Q_DISABLE_COPY_MOVE(SystemdServiceManager)

    [[nodiscard]] QString unitFile() const;
    // Once the connection is lost (the bus restarted), the next call first
    // takes a new one from `connect`.
    void setReconnect(std::function<QDBusConnection()> connect);
    // How long a call may go unanswered before the manager counts as not
    // answering (a frozen bus).
    void setCallTimeout(std::chrono::milliseconds timeout);
    void setChangeListener(std::function<void()> listener) override;

    [[nodiscard]] QString name() const override;
    [[nodiscard]] QString failureText(const ManagerReply& reply) const override;
    [[nodiscard]] QString loadName() const override;
    QCoro::Task<ManagerReply> enable(bool atLogin) override;
    QCoro::Task<ManagerReply> load(QString launchAgentFile) override;
    QCoro::Task<ManagerReply> unload() override;
    QCoro::Task<ManagerReply> start() override;
    QCoro::Task<ManagerReply> restart() override;
    QCoro::Task<ManagerReply> stop() override;
    QCoro::Task<JobState> state() override;
    QCoro::Task<ManagerDescription> describe() override;

Q_SIGNALS:
    void jobFinished();

private Q_SLOTS:
    void onJobRemoved(uint id, const QDBusObjectPath& job, const QString& unit, const QString& result);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    struct Properties {
        ManagerReply reply;
        QVariantMap unit;
        QVariantMap service;
    };
    // The connection, a new one when the last was lost.
    QDBusConnection& bus();
    void followSignals();
    QCoro::Task<QDBusMessage> send(QDBusMessage message, std::chrono::milliseconds timeout);
    QCoro::Task<ManagerReply> call(QString method, QVariantList arguments);
    // Subscribes once per connection, so that the manager sends its signals.
    QCoro::Task<ManagerReply> subscribe();
    // Runs a unit job (StartUnit, StopUnit, RestartUnit) and waits for it to end.
    QCoro::Task<ManagerReply> runJob(QString method);
    QCoro::Task<ManagerReply> setEnabled(bool enabled);
    QCoro::Task<Properties> properties();

    QDBusConnection m_bus;
    SystemdUnitFiles m_files;
    const platform::Clock& m_clock;
    std::function<QDBusConnection()> m_reconnect;
    std::chrono::milliseconds m_callTimeout;
    bool m_subscribed = false;
    QHash<QString, QString> m_finishedJobs;
    std::function<void()> m_listener;
};

} // namespace vandril::service
