// Notices through the freedesktop notification service, against a fake
// service on a bus of the test's own.

#include "platform/desktop_notifier.h"
#include "private_bus.h"
#include "test_support.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace vandril::test {
namespace {

// The service side: records what it was sent and answers like a real one.
class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call. The fields stand in the order of Notify's parameters, because the braced
    // list there fills them by position.
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    // Handed out afresh on a GetCapabilities call, so a test can change what the service claims
    // between two notices. It starts without body-markup, which the escaping test adds.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<Received> received;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        // Recorded before the id is worked out, so the size already counts this call: the first
        // notice gets 40 + 1 = 41, the second 42. Clearing `received` starts the ids at 41 again.
        received.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return 40 + static_cast<uint>(received.size());
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);
};

platform::DesktopNotice stopNotice(QString body = QStringLiteral("The Vandril server stopped unexpectedly."))
{
    return {QStringLiteral("Vandril server stopped"), std::move(body),
            {{QStringLiteral("default"), QStringLiteral("Open Panel")},
             {QStringLiteral("view-logs"), QStringLiteral("View Logs")}}};
}

// Both ends sit on one private bus under connection names of their own. SetUp does not register
// the service, so a test that leaves out startService() meets a bus where nobody takes notices.
class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        serviceSide = bus.connect(QStringLiteral("notification-service"));
        ASSERT_TRUE(serviceSide.isConnected());
        appImage.fill(QColor(30, 90, 160));
        // This pixel differs from the fill in colour and alpha, so swapped coordinates, swapped
        // channels or lost transparency show up. With an alpha of 128 out of 255, a premultiplied
        // red would read about 125 instead of 250.
        appImage.setPixel(2, 1, qRgba(250, 200, 10, 128));
        // The image is painted before it is handed over. The lambda reads themeHasIcon when it is
        // called, so a test can switch the theme without building a new notifier.
        notifier = std::make_unique<platform::FreedesktopNotifier>(
            bus.connect(QStringLiteral("app")),
            platform::NoticeIcon{QStringLiteral("com.vandril.app"), appImage,
                                 [this](const QString& name) { return themeHasIcon && name == QLatin1String("com.vandril.app"); }},
            QStringLiteral("com.vandril.app"));
        QObject::connect(notifier.get(), &platform::DesktopNotifier::actionInvoked, notifier.get(),
                         [this](const QString& key) { invoked.append(key); });
    }
    // `invoked`, `themeHasIcon` and `appImage` are declared after the notifier and so are
    // destroyed before it. Dropping the notifier here means its callbacks cannot reach members
    // that are gone.
    void TearDown() override { notifier.reset(); }

    void startService()
    {
        // The object is exported before the name is claimed: a client that finds the name can then
        // call Notify at once.
        ASSERT_TRUE(serviceSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    PrivateBus bus;
    QDBusConnection serviceSide{QString()};
    FakeNotificationService service;
    std::unique_ptr<platform::FreedesktopNotifier> notifier;
    QStringList invoked;
    bool themeHasIcon = true;
    // Width and height differ so that a mix-up shows. At 32 bits a pixel, a row takes 4 * 4 = 16
    // bytes with no padding, and 3 rows take 48.
    QImage appImage{4, 3, QImage::Format_ARGB32};
};

TEST_F(DesktopNotifierTest, SendsTheAppsIconEntryActionsAndLeavesTheTimeoutToTheService)
{
    startService();
    EXPECT_EQ(runTask(notifier->notify(stopNotice())), std::optional<bool>(true));

    ASSERT_EQ(service.received.size(), 1);
    const FakeNotificationService::Received& sent = service.received.constFirst();
    EXPECT_EQ(sent.appName, QStringLiteral("Vandril"));
    EXPECT_EQ(sent.replacesId, 0U);
    EXPECT_EQ(sent.appIcon, QStringLiteral("com.vandril.app"));
    EXPECT_EQ(sent.summary, QStringLiteral("Vandril server stopped"));
    EXPECT_EQ(sent.body, QStringLiteral("The Vandril server stopped unexpectedly."));
    // Notify carries actions as one flat list, key then label, hence four strings for two actions.
    EXPECT_EQ(sent.actions, QStringList({QStringLiteral("default"), QStringLiteral("Open Panel"),
                                         QStringLiteral("view-logs"), QStringLiteral("View Logs")}));
    EXPECT_EQ(sent.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.vandril.app"));
    EXPECT_EQ(sent.expireTimeout, -1);
}

// Run from its bundle, the application's icon is in no theme: the service
// gets the picture, not a name it would show as a broken image.
TEST_F(DesktopNotifierTest, SendsThePictureItselfWhenTheThemeLacksTheIconsName)
{
    struct Case {
        const char* name;
        bool inTheme;
        QString appIcon;
        bool picture;
    };
    const Case cases[] = {
        {"installed: the theme's name", true, QStringLiteral("com.vandril.app"), false},
        {"from the bundle: the picture", false, QString(), true},
    };
    startService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        themeHasIcon = c.inTheme;
        // Drops the earlier turn's notice, so the size check and constFirst() speak of this one.
        service.received.clear();
        EXPECT_EQ(runTask(notifier->notify(stopNotice())), std::optional<bool>(true));
        ASSERT_EQ(service.received.size(), 1);
        const FakeNotificationService::Received& sent = service.received.constFirst();
        EXPECT_EQ(sent.appIcon, c.appIcon);
        EXPECT_EQ(sent.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.vandril.app"));
        ASSERT_EQ(sent.hints.contains(QStringLiteral("image-data")), c.picture);
        if (!c.picture)
            continue;
        // A D-Bus structure inside a variant arrives unparsed as a QDBusArgument and must be read
        // field by field, in the order it was written.
        const QDBusArgument data = qvariant_cast<QDBusArgument>(sent.hints.value(QStringLiteral("image-data")));
        // Three ints, a bool, two ints and a byte array: the order of the >> chain below.
        EXPECT_EQ(data.currentSignature(), QStringLiteral("(iiibiiay)"));
        int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray pixels;
        data.beginStructure();
        data >> width >> height >> stride >> alpha >> bits >> channels >> pixels;
        data.endStructure();
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 3);
        EXPECT_EQ(stride, 16);
        EXPECT_TRUE(alpha);
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(channels, 4);
        ASSERT_EQ(pixels.size(), 48);
        // Bytes run red, green, blue, alpha within a pixel: byte(2, 1, 0) reads offset 1 * 16 + 2
        // * 4 + 0 = 24. The cast to uchar matters where char is signed, as 200 would come out as
        // -56.
        const auto byte = [&](int x, int y, int channel) { return static_cast<uchar>(pixels.at(y * stride + x * 4 + channel)); };
        EXPECT_EQ(QColor(byte(0, 0, 0), byte(0, 0, 1), byte(0, 0, 2), byte(0, 0, 3)), QColor(30, 90, 160));
        EXPECT_EQ(QColor(byte(2, 1, 0), byte(2, 1, 1), byte(2, 1, 2), byte(2, 1, 3)), QColor(250, 200, 10, 128));
    }
}

TEST_F(DesktopNotifierTest, EscapesTheBodyOnlyForServicesThatReadMarkup)
{
    struct Case {
        const char* name;
        bool markup;
        QString expected;
    };
    const QString body = QStringLiteral("Last error: <config> & port");
    // The ampersand must be escaped once: replacing < before & would turn &lt; into &amp;lt;,
    // which the second expectation rules out.
    const Case cases[] = {
        {"plain text service", false, body},
        {"markup service", true, QStringLiteral("Last error: &lt;config&gt; &amp; port")},
    };
    startService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.received.clear();
        // Set anew each turn, so body-markup does not carry over. Both cases share one notifier,
        // which therefore has to go by the service's present capabilities, not by those of an
        // earlier notice.
        service.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
        if (c.markup)
            service.capabilities << QStringLiteral("body-markup");
        EXPECT_EQ(runTask(notifier->notify(stopNotice(body))), std::optional<bool>(true));
        ASSERT_EQ(service.received.size(), 1);
        EXPECT_EQ(service.received.constFirst().body, c.expected);
    }
}

TEST_F(DesktopNotifierTest, ReportsActionsOfItsOwnOpenNoticesOnly)
{
    startService();
    ASSERT_EQ(runTask(notifier->notify(stopNotice())), std::optional<bool>(true));
    // 40 plus the one call recorded so far.
    const uint ours = 41;
    // Signals from one sender arrive in order: the last one, which is
    // reported, shows that the ones before it were seen and passed over.
    Q_EMIT service.ActionInvoked(7, QStringLiteral("default"));
    Q_EMIT service.ActionInvoked(ours, QStringLiteral("view-logs"));
    ASSERT_TRUE(waitUntil([this] { return !invoked.isEmpty(); }));
    EXPECT_EQ(invoked, QStringList({QStringLiteral("view-logs")}));

    // Closed (reason 2: dismissed by the user): an action for it is stale.
    Q_EMIT service.NotificationClosed(ours, 2);
    Q_EMIT service.ActionInvoked(ours, QStringLiteral("default"));
    ASSERT_EQ(runTask(notifier->notify(stopNotice())), std::optional<bool>(true));
    Q_EMIT service.ActionInvoked(ours + 1, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([this] { return invoked.size() == 2; }));
    EXPECT_EQ(invoked, QStringList({QStringLiteral("view-logs"), QStringLiteral("default")}));
}

TEST_F(DesktopNotifierTest, WithoutAServiceSaysSoSoTheCallerCanFallBack)
{
    // No startService() here, so the name has no owner. The result must be a plain false, which an
    // empty optional would not equal.
    EXPECT_EQ(runTask(notifier->notify(stopNotice())), std::optional<bool>(false));
    EXPECT_TRUE(service.received.isEmpty());
}

} // namespace
} // namespace vandril::test

#include "desktop_notifier_test.moc"
