// The position a tray host sends with a click on the icon, read as the call
// arrives, against a stand-in for Qt's item on a bus of the test's own.

#include "platform/tray_activation.h"
#include "private_bus.h"
#include "test_support.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

namespace vandril::test {
namespace {

// The item's side of a click, as Qt's icon has it: it hears of the click but
// not of where.
class FakeItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
public:
    explicit FakeItem(const platform::TrayActivationWatch& watch)
        : m_watch(watch)
    {
    }
    // What the watch knew when the click reached the item.
    QList<std::optional<QPoint>> knownAtClick;

public Q_SLOTS:
    // The arguments are ignored, so a position can only come from the watch. It is read inside the
    // slot, which records what was known at that moment and not afterwards.
    void Activate(int, int) { knownAtClick.append(m_watch.lastRequested()); }

private:
    // Held by reference: the watch must outlive the item, so a test declares it first.
    const platform::TrayActivationWatch& m_watch;
};

// Builds a call that is only read, never sent. An empty interface gives a message that names none.
QDBusMessage itemCall(const QString& interface, const QString& member, QVariantList arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierItem-1-1"),
                                                       QStringLiteral("/StatusNotifierItem"), interface, member);
    call.setArguments(arguments);
    return call;
}

TEST(TrayActivation, TheClickCallsCarryTheirPositionAndNothingElseDoes)
{
    const QString item = QStringLiteral("org.kde.StatusNotifierItem");
    struct Case {
        const char* name;
        QDBusMessage call;
        std::optional<QPoint> expected;
    };
    // A position needs one of the three click members and two integers: a scroll's 3 and
    // "vertical" give none, nor does a click whose first argument is the text "1".
    const Case cases[] = {
        {"a click", itemCall(item, QStringLiteral("Activate"), {812, 14}), QPoint(812, 14)},
        {"a middle click", itemCall(item, QStringLiteral("SecondaryActivate"), {5, 590}), QPoint(5, 590)},
        {"a right click", itemCall(item, QStringLiteral("ContextMenu"), {1000, 3}), QPoint(1000, 3)},
        {"a host that names no interface", itemCall(QString(), QStringLiteral("Activate"), {40, 50}), QPoint(40, 50)},
        {"a scroll", itemCall(item, QStringLiteral("Scroll"), {3, QStringLiteral("vertical")}), std::nullopt},
        {"another interface", itemCall(QStringLiteral("org.example.Other"), QStringLiteral("Activate"), {1, 2}),
         std::nullopt},
        {"the wrong arguments", itemCall(item, QStringLiteral("Activate"), {QStringLiteral("1"), 2}), std::nullopt},
        {"a signal",
         QDBusMessage::createSignal(QStringLiteral("/StatusNotifierItem"), item, QStringLiteral("Activate")),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::requestedPosition(c.call), c.expected);
    }
}

TEST(TrayActivation, TheHostsPositionIsKnownWhenItsClickReachesTheIcon)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection app = bus.connect(QStringLiteral("app"));
    QDBusConnection host = bus.connect(QStringLiteral("tray-host"));
    // The watch is given neither the item nor a connection, so it has to notice the call by
    // itself.
    platform::TrayActivationWatch watch;
    FakeItem fake(watch);
    ASSERT_TRUE(app.registerObject(QStringLiteral("/StatusNotifierItem"), &fake, QDBusConnection::ExportAllSlots));
    EXPECT_EQ(watch.lastRequested(), std::nullopt);

    // Two different points, so that a watch still holding (1003, 15) at the second click fails.
    for (const QPoint at : {QPoint(1003, 15), QPoint(20, 580)}) {
        QDBusMessage click =
            QDBusMessage::createMethodCall(app.baseService(), QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        click << at.x() << at.y();
        // In the second round the list already has an entry, so the wait below looks for growth,
        // not for a list that is merely filled.
        const qsizetype before = fake.knownAtClick.size();
        // Sent without waiting for the reply: the item lives in this same thread, and a blocking
        // call would hold up the slot that has to answer it.
        host.asyncCall(click);
        ASSERT_TRUE(waitUntil([&] { return fake.knownAtClick.size() > before; }));
        EXPECT_EQ(fake.knownAtClick.constLast(), at);
        EXPECT_EQ(watch.lastRequested(), at);
    }
}

} // namespace
} // namespace vandril::test

#include "tray_activation_test.moc"
