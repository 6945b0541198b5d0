// Following a StatusNotifierItem host as its watcher comes, goes and comes
// back, against a fake watcher on a bus of the test's own.

#include "platform/tray_hosts.h"
#include "private_bus.h"
#include "test_support.h"

#include <QDBusConnectionInterface>

namespace vandril::test {
namespace {

class FakeStatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
public:
    [[nodiscard]] bool isHostRegistered() const
    {
        ++asked;
        return hostRegistered;
    }
    void registerHost()
    {
        hostRegistered = true;
        Q_EMIT StatusNotifierHostRegistered();
    }
    bool hostRegistered = false;
    // Questions answered, for a test that must know one was.
    mutable int asked = 0;

Q_SIGNALS:
    void StatusNotifierHostRegistered();
};

class TrayHostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        trayHost = bus.connect(QStringLiteral("tray-host"));
        watcher = std::make_unique<platform::StatusNotifierHostWatcher>(bus.connect(QStringLiteral("app")));
        QObject::connect(watcher.get(), &platform::StatusNotifierHostWatcher::changed, watcher.get(),
                         [this] { seen.append(watcher->hostRegistered()); });
    }
    void TearDown() override { watcher.reset(); }

    void startWatcher(FakeStatusNotifierWatcher& fake)
    {
        ASSERT_TRUE(trayHost.registerObject(QStringLiteral("/StatusNotifierWatcher"), &fake,
                                            QDBusConnection::ExportAllSignals |
                                                QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(trayHost.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }
    void stopWatcher()
    {
        trayHost.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        trayHost.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    PrivateBus bus;
    QDBusConnection trayHost{QString()};
    std::unique_ptr<platform::StatusNotifierHostWatcher> watcher;
    QList<bool> seen;
};

TEST_F(TrayHostsTest, AHostThatStartsLateIsSeen)
{
    EXPECT_FALSE(watcher->hostRegistered());
    FakeStatusNotifierWatcher fake;
    // A watcher alone is no tray: nothing shows the items yet.
    startWatcher(fake);
    fake.registerHost();
    ASSERT_TRUE(waitUntil([this] { return watcher->hostRegistered(); }));
    EXPECT_EQ(seen, QList<bool>({true}));
}

TEST_F(TrayHostsTest, AHostRegisteredWithoutAWordIsFoundByAskingAgain)
{
    FakeStatusNotifierWatcher fake;
    startWatcher(fake);
    // The first answer, "no host", is in before the host registers.
    ASSERT_TRUE(waitUntil([&] { return fake.asked >= 1; }));
    fake.hostRegistered = true;
    ASSERT_TRUE(waitUntil([this] { return watcher->hostRegistered(); }, std::chrono::seconds(5)));
    EXPECT_EQ(seen, QList<bool>({true}));
}

TEST_F(TrayHostsTest, AHostThatLeavesAndComesBackIsFollowed)
{
    FakeStatusNotifierWatcher first;
    first.hostRegistered = true;
    startWatcher(first);
    ASSERT_TRUE(waitUntil([this] { return watcher->hostRegistered(); }));

    stopWatcher();
    ASSERT_TRUE(waitUntil([this] { return !watcher->hostRegistered(); }));

    // The tray restarts, with its host registered from the first moment.
    FakeStatusNotifierWatcher second;
    second.hostRegistered = true;
    startWatcher(second);
    ASSERT_TRUE(waitUntil([this] { return watcher->hostRegistered(); }));
    EXPECT_EQ(seen, QList<bool>({true, false, true}));
}

} // namespace
} // namespace vandril::test

#include "tray_hosts_test.moc"
