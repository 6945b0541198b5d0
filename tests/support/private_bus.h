#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vandril::test {

// A session bus of the test's own: a dbus-daemon with no service files, so
// that nothing on the machine is started by bus activation, stopped when the
// object goes.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();
    Q_DISABLE_COPY_MOVE(PrivateBus)

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    [[nodiscard]] QString address() const { return m_address; }
    // A new connection to the bus under `name` (the name Qt knows it by),
    // replacing an earlier one of that name.
    [[nodiscard]] QDBusConnection connect(const QString& name);
    // The daemon's process, to stop (SIGSTOP) and go on (SIGCONT).
    [[nodiscard]] qint64 pid() const { return m_daemon.processId(); }
    // Ends the daemon and starts a new one at the same address, as a
    // restart of the session bus does: every connection is lost.
    bool restart();

private:
    bool startDaemon();
    void stopDaemon();

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace vandril::test
