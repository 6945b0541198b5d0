#include "raw_frame.h"
#include "test_support.h"
#include "windowlink/window_link.h"
#include "windowlink/window_message.h"

#include <QByteArray>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace vandril::test {
namespace {

using windowlink::Message;
using windowlink::MessageType;
using windowlink::Sender;
using windowlink::WindowLink;

// The tray's end as a WindowLink, the window's end as raw bytes in the
// test's hands: what a broken window process would write.
struct RawPeer {
    RawPeer()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        link = std::make_unique<WindowLink>(ends[0], Sender::window, [this](const QString& line) { log.append(line); });
        QObject::connect(link.get(), &WindowLink::received, link.get(),
                         [this](const Message& message) { received.append(message.type); });
        QObject::connect(link.get(), &WindowLink::broken, link.get(),
                         [this](const QString& why) { broken.append(why); });
        QObject::connect(link.get(), &WindowLink::disconnected, link.get(), [this] { ++disconnected; });
        raw.setSocketDescriptor(ends[1]);
    }

    void write(const QByteArray& bytes)
    {
        raw.write(bytes);
        raw.flush();
    }

    std::unique_ptr<WindowLink> link;
    QLocalSocket raw;
    QStringList log;
    QList<MessageType> received;
    QStringList broken;
    int disconnected = 0;
};

// A peer that keeps writing what cannot be read costs a few log lines and
// then the link, not a log line per frame forever.
TEST(WindowLink, APeerThatSendsWhatCannotBeReadIsCutOff)
{
    const QByteArray hello = windowlink::encode(windowlink::messageOf(MessageType::hello));
    const QByteArray malformed = frameOf("{]");
    QByteArray garbage(4096, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) & 0xff);
    const struct {
        const char* name;
        QByteArray bytes;
        int frames; // how many frames it takes before the link is cut
    } cases[] = {
        {"malformed frames", hello + malformed.repeated(1000), WindowLink::kMaxDroppedFrames},
        {"frames out of order", windowlink::encode(windowlink::messageOf(MessageType::gotIt)).repeated(1000),
         WindowLink::kMaxDroppedFrames},
        {"garbage", hello + garbage.repeated(100), 1},
        {"a frame over the limit", hello + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(100000, 'x'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer;
        peer.write(c.bytes);
        ASSERT_TRUE(waitUntil([&] { return !peer.broken.isEmpty(); }));
        EXPECT_EQ(peer.broken.size(), 1);
        EXPECT_EQ(peer.disconnected, 1);
        EXPECT_FALSE(peer.link->isOpen());
        // At most a few drops logged, then one line for the cut.
        EXPECT_LE(peer.log.size(), std::min(c.frames, WindowLink::kLoggedDrops) + 1)
            << peer.log.join(u'\n').toStdString();
        EXPECT_TRUE(peer.log.constLast().contains(QStringLiteral("closed"))) << peer.log.join(u'\n').toStdString();
        EXPECT_FALSE(peer.link->send(windowlink::messageOf(MessageType::present)));
        // The other side sees the channel close.
        EXPECT_TRUE(waitUntil([&] { return peer.raw.state() == QLocalSocket::UnconnectedState; }));
    }
}

// A few bad frames among good ones are dropped, the conversation goes on.
TEST(WindowLink, AFewBadFramesAreDroppedAndTheLinkStays)
{
    RawPeer peer;
    QByteArray bytes = windowlink::encode(windowlink::messageOf(MessageType::hello));
    for (int i = 0; i < WindowLink::kMaxDroppedFrames - 1; ++i)
        bytes += frameOf("{]");
    bytes += windowlink::encode(windowlink::messageOf(MessageType::startService));
    peer.write(bytes);
    ASSERT_TRUE(waitUntil([&] { return peer.received.size() == 2; }));
    EXPECT_EQ(peer.received, (QList<MessageType>{MessageType::hello, MessageType::startService}));
    EXPECT_TRUE(peer.broken.isEmpty());
    EXPECT_TRUE(peer.link->isOpen());
    EXPECT_EQ(peer.log.size(), WindowLink::kLoggedDrops);
}

// A window program of another release is refused by name, not frame by frame.
TEST(WindowLink, APeerOfAnotherVersionIsRefusedAtOnce)
{
    for (const char* version : {"1", "3", "\"2\""}) {
        SCOPED_TRACE(version);
        RawPeer peer;
        peer.write(frameOf(QByteArray(R"({"v":)") + version + R"(,"type":"hello"})"));
        ASSERT_TRUE(waitUntil([&] { return !peer.broken.isEmpty(); }));
        EXPECT_TRUE(peer.received.isEmpty());
        EXPECT_EQ(peer.link->peerVersion(), QString::fromUtf8(version).remove(u'"'));
        EXPECT_TRUE(peer.broken.constFirst().contains(QStringLiteral("version")))
            << peer.broken.constFirst().toStdString();
    }
}

// The window side answers a ping by itself, before and after its greeting.
TEST(WindowLink, APingIsAnsweredByTheLink)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    WindowLink tray(ends[0], Sender::window, {});
    WindowLink window(ends[1], Sender::tray, {});
    QList<MessageType> atTray;
    QList<MessageType> atWindow;
    QObject::connect(&tray, &WindowLink::received, &tray, [&](const Message& m) { atTray.append(m.type); });
    QObject::connect(&window, &WindowLink::received, &window, [&](const Message& m) { atWindow.append(m.type); });
    ASSERT_TRUE(window.send(windowlink::messageOf(MessageType::hello)));
    ASSERT_TRUE(tray.send(windowlink::messageOf(MessageType::ping)));
    ASSERT_TRUE(tray.send(windowlink::messageOf(MessageType::ping)));
    ASSERT_TRUE(waitUntil([&] { return atTray.size() == 3; }));
    EXPECT_EQ(atTray, (QList<MessageType>{MessageType::hello, MessageType::pong, MessageType::pong}));
    // The session behind the window's link never sees the pings.
    EXPECT_TRUE(atWindow.isEmpty());
}

} // namespace
} // namespace vandril::test
