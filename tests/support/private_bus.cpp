/*
 * Writes a minimal bus configuration into a temporary folder, runs dbus-daemon on it and hands out
 * named Qt connections to its socket. The constructor and a restart share one start routine and
 * one socket path, so the address stays the same across restarts. On destruction the connections
 * close before the daemon is killed.
 */
#include "private_bus.h"

#include <QFile>

namespace vandril::test {

PrivateBus::PrivateBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    // The address is set only once the daemon has answered; after a failed start it stays empty,
    // which is how isRunning() reports the failure.
    if (startDaemon())
        m_address = QStringLiteral("unix:path=%1/bus").arg(m_dir.path());
}

bool PrivateBus::startDaemon()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file"),
                    m_dir.filePath(QStringLiteral("bus.conf"))});
    if (!m_daemon.waitForStarted(5000))
        return false;
    // It prints its address once it listens.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    return !m_daemon.readLine().trimmed().isEmpty();
}

void PrivateBus::stopDaemon()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

bool PrivateBus::restart()
{
    stopDaemon();
    // A killed daemon cannot remove its own socket, so the stale file is cleared before the new
    // one binds the same path.
    QFile::remove(m_dir.filePath(QStringLiteral("bus")));
    return startDaemon();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    stopDaemon();
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections.append(name);
    // connectToBus() would hand back an existing connection of this name, even one whose daemon
    // has gone.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace vandril::test
