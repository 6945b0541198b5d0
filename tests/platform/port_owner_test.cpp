#include "platform/port_owner.h"

#include "qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <bit>

#include <unistd.h>

namespace vandril::platform {
namespace {

TEST(PortOwner, NamesTheProgramListeningOnAPort)
{
    QTcpServer listener;
    // Port 0 lets the kernel pick a free port, so runs side by side do not collide.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();

    const auto owner = listeningProcess(port);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->pid, ::getpid());
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // comm ends in a newline, hence trimmed(), and the kernel cuts it to 15 characters, so the
    // expected name is read from there and not taken from the executable's file name.
    EXPECT_EQ(owner->program, QString::fromUtf8(comm.readAll()).trimmed());
    EXPECT_EQ(owner->executable, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());

    // Once closed, nobody holds it.
    listener.close();
    // This process still runs, so the answer has to follow the socket and not the process.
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

// A listener elsewhere on the machine does not stop a server binding
// 127.0.0.1, so it must not be named as the reason a start failed.
TEST(PortOwner, OnlyAListenerOnTheServersAddressHoldsThePort)
{
    const struct {
        const char* name;
        QHostAddress address;
        bool holds;
    } cases[] = {
        {"127.0.0.1", QHostAddress(QStringLiteral("127.0.0.1")), true},
        {"another loopback address", QHostAddress(QStringLiteral("127.0.0.2")), false},
        {"IPv6 loopback", QHostAddress::LocalHostIPv6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer listener;
        if (!listener.listen(c.address, 0)) {
            ADD_FAILURE() << "cannot listen on " << c.name << ": " << listener.errorString().toStdString();
            // Goes on, so one address the machine cannot use does not hide the results for the
            // others.
            continue;
        }
        const auto owner = listeningProcess(listener.serverPort());
        EXPECT_EQ(owner.has_value(), c.holds);
        if (owner) {
            EXPECT_EQ(owner->pid, ::getpid());
        }
    }
}

// The socket table's words are in the machine's byte order.
TEST(PortOwner, TheSocketTablesAddressesThatTakeTheServers)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the table below is written for a little-endian machine";
    const struct {
        const char* hex;
        bool holds;
    } cases[] = {
        {"0100007F", true},                          // 127.0.0.1
        {"00000000", true},                          // 0.0.0.0
        {"0200007F", false},                         // 127.0.0.2
        {"0101A8C0", false},                         // 192.168.1.1
        {"00000000000000000000000000000000", true},  // ::
        {"00000000000000000000000001000000", false}, // ::1
        {"0000000000000000FFFF00000100007F", true},  // ::ffff:127.0.0.1
        {"0000000000000000FFFF000000000000", true},  // ::ffff:0.0.0.0
        {"0000000000000000FFFF00000200007F", false}, // ::ffff:127.0.0.2
        {"0100007", false},
        {"0100007G", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(holdsServerAddress(QByteArrayView(c.hex)), c.holds);
    }
}

} // namespace
} // namespace vandril::platform
