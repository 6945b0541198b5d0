/*
 * Checks that listeningProcess names the process behind a listening TCP port, by having this test
 * listen itself and comparing the answer with its own entries in /proc.
 */
#include "platform/port_owner.h"

#include "qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vandril::platform {
namespace {

TEST(PortOwner, NamesTheProgramListeningOnAPort)
{
    QTcpServer listener;
    // Port 0 lets the system pick a free one.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();

    const auto owner = listeningProcess(port);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->pid, ::getpid());
    // The comm file ends with a line feed, hence the trimming.
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(owner->program, QString::fromUtf8(comm.readAll()).trimmed());
    EXPECT_EQ(owner->executable, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());

    // Once closed, nobody holds it.
    listener.close();
    EXPECT_EQ(listeningProcess(port).has_value(), false);
}

TEST(PortOwner, FindsAListenerOnEveryAddress)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::Any, 0));
    const auto owner = listeningProcess(listener.serverPort());
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->pid, ::getpid());
}

} // namespace
} // namespace vandril::platform
