// What the desktop's shell says its panels leave free of each screen,
// against a fake of Plasma's shell on a bus of the test's own.

#include "platform/desktop_free_areas.h"
#include "private_bus.h"
#include "test_support.h"

#include <QHash>
#include <QRect>

namespace vandril::test {
namespace {

// Plays the desktop shell on a private bus and checks what DesktopFreeAreas remembers of its
// answers. Shell and client hold separate connections to that bus, so questions travel over D-Bus
// though both ends live in this process. Each test asks about screens by name, waits until enough
// answers have been announced, and only then reads the areas; nullopt means nothing is known. The
// shell is absent until a test starts it.
class FakeStrutManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell.StrutManager")
public:
    QHash<QString, QRect> areas;

public Q_SLOTS:
    // Plasma answers the whole screen for a name it does not know.
    QRect availableScreenRect(const QString& screenName) const
    {
        return areas.value(screenName, QRect(0, 0, 1280, 800));
    }
};

class DesktopFreeAreasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        shellBus = bus.connect(QStringLiteral("shell"));
        areas = std::make_unique<platform::DesktopFreeAreas>(bus.connect(QStringLiteral("app")));
        // The object is its own context, so the connection ends with it.
        QObject::connect(areas.get(), &platform::DesktopFreeAreas::answered, areas.get(),
                         [this](const QString& screen) { answered.append(screen); });
    }
    // The list of answers is declared after the client and would be destroyed before it; ending
    // the client here means no late signal can append to a list that is gone.
    void TearDown() override { areas.reset(); }

    void startShell()
    {
        // The object comes before the name, so whoever sees the name can already call it;
        // stopShell() takes them away in the opposite order.
        ASSERT_TRUE(shellBus.registerObject(QStringLiteral("/StrutManager"), &shell, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(shellBus.registerService(QStringLiteral("org.kde.plasmashell")));
    }
    void stopShell()
    {
        shellBus.unregisterService(QStringLiteral("org.kde.plasmashell"));
        shellBus.unregisterObject(QStringLiteral("/StrutManager"));
    }
    // Counts all answers since SetUp, whichever screen they concern, so a test that asks three
    // times waits for 1, then 2, then 3.
    bool answeredAbout(int count) const { return answered.size() >= count; }

    PrivateBus bus;
    QDBusConnection shellBus{QString()};
    FakeStrutManager shell;
    std::unique_ptr<platform::DesktopFreeAreas> areas;
    QStringList answered;
};

TEST_F(DesktopFreeAreasTest, TheShellSaysWhatItsPanelsLeaveFreeOfEachScreen)
{
    shell.areas.insert(QStringLiteral("Virtual-0"), QRect(0, 0, 1280, 756));
    shell.areas.insert(QStringLiteral("HDMI-1"), QRect(1280, 32, 1920, 1048));
    startShell();
    EXPECT_EQ(areas->freeArea(QStringLiteral("Virtual-0")), std::nullopt);
    areas->ask({QStringLiteral("Virtual-0"), QStringLiteral("HDMI-1")});
    ASSERT_TRUE(waitUntil([this] { return answeredAbout(2); }));
    EXPECT_EQ(areas->freeArea(QStringLiteral("Virtual-0")), QRect(0, 0, 1280, 756));
    EXPECT_EQ(areas->freeArea(QStringLiteral("HDMI-1")), QRect(1280, 32, 1920, 1048));
    // Never asked about, so unknown; the fake would have answered 1280x800 for it.
    EXPECT_EQ(areas->freeArea(QStringLiteral("DP-2")), std::nullopt);
}

TEST_F(DesktopFreeAreasTest, WithoutTheShellNothingIsKnown)
{
    areas->ask({QStringLiteral("Virtual-0")});
    ASSERT_TRUE(waitUntil([this] { return answeredAbout(1); }));
    EXPECT_EQ(areas->freeArea(QStringLiteral("Virtual-0")), std::nullopt);
}

// A window process kept off a session bus that does not answer, or started
// without one, still hears that nothing is known, so that nothing waits.
TEST_F(DesktopFreeAreasTest, WithoutABusEveryQuestionIsStillAnswered)
{
    // No connection of that name was ever opened, so this one is not connected.
    platform::DesktopFreeAreas offline(QDBusConnection(QStringLiteral("none")));
    QStringList heard;
    QObject::connect(&offline, &platform::DesktopFreeAreas::answered, &offline,
                     [&heard](const QString& screen) { heard.append(screen); });
    offline.ask({QStringLiteral("Virtual-0"), QStringLiteral("Virtual-1")});
    ASSERT_TRUE(waitUntil([&heard] { return heard.size() == 2; }));
    EXPECT_EQ(offline.freeArea(QStringLiteral("Virtual-0")), std::nullopt);
}

TEST_F(DesktopFreeAreasTest, AskingAgainFollowsAPanelThatMovedAndForgetsAShellThatWent)
{
    shell.areas.insert(QStringLiteral("Virtual-0"), QRect(0, 0, 1280, 756));
    startShell();
    areas->ask({QStringLiteral("Virtual-0")});
    ASSERT_TRUE(waitUntil([this] { return answeredAbout(1); }));

    // The panel moved to the top of the screen.
    shell.areas.insert(QStringLiteral("Virtual-0"), QRect(0, 44, 1280, 756));
    // The size is unchanged and only the top moves from 0 to 44, so the old answer cannot pass for
    // the new one.
    areas->ask({QStringLiteral("Virtual-0")});
    ASSERT_TRUE(waitUntil([this] { return answeredAbout(2); }));
    EXPECT_EQ(areas->freeArea(QStringLiteral("Virtual-0")), QRect(0, 44, 1280, 756));

    stopShell();
    areas->ask({QStringLiteral("Virtual-0")});
    ASSERT_TRUE(waitUntil([this] { return answeredAbout(3); }));
    // The failed question must also clear the area known from before, not leave the last one
    // standing.
    EXPECT_EQ(areas->freeArea(QStringLiteral("Virtual-0")), std::nullopt);
}

} // namespace
} // namespace vandril::test

#include "desktop_free_areas_test.moc"
