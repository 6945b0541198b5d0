/*
 * Lets the system choose an unused loopback port by listening on port 0, then releases it on
 * return.
 */
#include "free_port.h"

#include <QHostAddress>
#include <QTcpServer>

namespace vandril::test {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port: %s", qPrintable(probe.errorString()));
    return probe.serverPort();
}

} // namespace vandril::test
