// The application's own settings: the server URL, kept on the service's
// port while it points at this machine, the window at launch and the first
// run, each written at once.

#include "../service/service_fixture.h"
#include "shared/app_settings.h"

#include <QSignalSpy>

namespace vandril::test {
namespace {

using service::ServiceController;

// Adds settings wired to a controller to what ServiceFixture offers. Googletest builds a new
// fixture object for each test, but the rows of a table within one test share it.
class AppSettingsTest : public ServiceFixture {
protected:
    // Settings that follow `controller` as the application wires them.
    std::unique_ptr<app::AppSettings> follow(ServiceController& controller)
    {
        auto settings = std::make_unique<app::AppSettings>(preferences);
        settings->followService(controller.state());
        // The settings are the receiver, so Qt drops the connection when they are destroyed and no
        // later signal reaches them.
        QObject::connect(&controller, &ServiceController::stateChanged, settings.get(),
                         &app::AppSettings::followService);
        return settings;
    }
};

TEST_F(AppSettingsTest, InitialValueFromPreferencesAndLaunchAgent)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> agentPort; // nullopt: no LaunchAgent
        QString expected;
        bool persisted; // whether construction wrote the preference
    };
    const Case cases[] = {
        {"nothing stored, no agent", std::nullopt, std::nullopt, QStringLiteral("http://127.0.0.1:8080"), false},
        {"ftp scheme replaced", QStringLiteral("ftp://localhost:8080"), std::nullopt,
         QStringLiteral("http://127.0.0.1:8080"), false},
        {"single-label host replaced", QStringLiteral("http://intranet"), std::nullopt,
         QStringLiteral("http://127.0.0.1:8080"), false},
        {"remote https with spaces kept as stored", QStringLiteral("  https://192.168.1.20:8443/app  "),
         QStringLiteral("9000"), QStringLiteral("  https://192.168.1.20:8443/app  "), false},
        {"local URL follows the agent port", QStringLiteral("http://localhost:8080"), QStringLiteral("9123"),
         QStringLiteral("http://127.0.0.1:9123"), true},
        {"localhost names the server's own address, no agent", QStringLiteral("http://localhost:9001"), std::nullopt,
         QStringLiteral("http://127.0.0.1:9001"), true},
        {"127.0.0.1 https with path becomes the plain local URL", QStringLiteral("https://127.0.0.1:7000/x"),
         QStringLiteral("7001"), QStringLiteral("http://127.0.0.1:7001"), true},
        {"unparsable port means 8080", QStringLiteral("http://localhost:9000"), QStringLiteral("80 80"),
         QStringLiteral("http://127.0.0.1:8080"), true},
        {"a remote host whose name starts with localhost is not local", QStringLiteral("https://localhost.example.com"),
         QStringLiteral("8181"), QStringLiteral("https://localhost.example.com"), false},
        {"a remote host whose path names localhost is not local", QStringLiteral("https://example.com/localhost"),
         QStringLiteral("8181"), QStringLiteral("https://example.com/localhost"), false},
        {"remote host left alone", QStringLiteral("https://vandril.example.com"), QStringLiteral("8181"),
         QStringLiteral("https://vandril.example.com"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from nothing stored and no agent. An agent left on 9123 by one row would
        // move the next, which expects its own 9001. The first row may have no file to remove, so
        // the result is ignored.
        preferences.m_values.clear();
        QFile::remove(agentPath());
        // Both sources are set up before the controller and the settings are built, because no
        // event is fired afterwards to make them look again.
        if (c.stored)
            preferences.setValue(QStringLiteral("vandril.serverURL"), *c.stored);
        if (c.agentPort)
            writeAgentWithPort(*c.agentPort);
        auto controller = makeController();
        auto settings = follow(*controller);
        EXPECT_EQ(settings->serverURLString(), c.expected);
        if (c.persisted)
            EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")).toString(), c.expected);
        else
            EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")), c.stored ? QVariant(*c.stored) : QVariant());
    }
}

TEST_F(AppSettingsTest, ServerURLIsTrimmedAndFallsBack)
{
    preferences.setValue(QStringLiteral("vandril.serverURL"), QStringLiteral(" \thttps://192.168.1.20:8443/app "));
    const app::AppSettings settings(preferences);
    // Only the parsed URL is trimmed; serverURLString() gives the stored text with its spaces, as
    // the table above expects.
    EXPECT_EQ(settings.serverURL(), QUrl(QStringLiteral("https://192.168.1.20:8443/app")));
}

TEST_F(AppSettingsTest, AssignmentsPersistAtOnce)
{
    app::AppSettings settings(preferences);
    QSignalSpy urls(&settings, &app::AppSettings::serverURLStringChanged);
    QSignalSpy atLaunch(&settings, &app::AppSettings::openWindowAtLaunchChanged);
    QSignalSpy written(&settings, &app::AppSettings::written);
    settings.setServerURLString(QStringLiteral("https://vandril.example.com"));
    settings.setOpenWindowAtLaunch(true);
    EXPECT_TRUE(settings.markFirstRunCompleted());
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")).toString(), QStringLiteral("https://vandril.example.com"));
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.openWindowAtLaunch")).toBool(), true);
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.firstRunCompleted")).toBool(), true);
    // A second object on the same preferences has no memory of the assignments, so what it returns
    // must come from the store.
    const app::AppSettings second(preferences);
    EXPECT_TRUE(second.openWindowAtLaunch());
    EXPECT_TRUE(second.firstRunCompleted());
    EXPECT_EQ(second.serverURLString(), QStringLiteral("https://vandril.example.com"));

    // The same value again is written (a failed save is retried) but not
    // announced: nothing changed.
    settings.setServerURLString(QStringLiteral("https://vandril.example.com"));
    settings.setOpenWindowAtLaunch(true);
    EXPECT_EQ(urls.count(), 1);
    EXPECT_EQ(atLaunch.count(), 1);
    // Three writes from the first round, the first-run mark among them, and two from the repeats
    // make five, while each change signal stays at one.
    EXPECT_EQ(written.count(), 5);

    // The mark is already stored here, so a false result shows that the call tries to save again
    // instead of returning early. It comes after the counts so that this attempt cannot alter
    // them.
    preferences.failingFile = QStringLiteral("/home/user/.config/Vandril/Vandril.conf");
    EXPECT_FALSE(settings.markFirstRunCompleted()) << "a record that was not saved says so";
}

TEST_F(AppSettingsTest, ALocalURLFollowsThePortTheServiceAnnounces)
{
    writeAgentWithPort(QStringLiteral("8080"));
    auto controller = makeController();
    auto settings = follow(*controller);
    writeAgentWithPort(QStringLiteral("8181"));
    // The event is fired by hand and no event loop runs before the checks, so the controller's
    // reading of 8181, its stateChanged and the saving of the new URL must all happen within this
    // call.
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(settings->serverURLString(), QStringLiteral("http://127.0.0.1:8181"));
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")).toString(), QStringLiteral("http://127.0.0.1:8181"));

    // A remote address is the user's: no port moves it.
    settings->setServerURLString(QStringLiteral("https://vandril.example.com"));
    writeAgentWithPort(QStringLiteral("8282"));
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(settings->serverURLString(), QStringLiteral("https://vandril.example.com"));
}

TEST(LaunchWindow, OpensWhenAskedOrNotYetGreetedAndNeverAfterAnUpdate)
{
    struct Case {
        const char* name;
        bool restartMarker;
        bool openAtLaunch;
        bool firstRunCompleted;
        bool opens;
    };
    // The window opens if it was asked for or the first run is not completed, unless the restart
    // marker is set. The last two rows each hold one of those reasons to open, and the marker
    // overrules both.
    const Case cases[] = {
        {"first launch", false, false, false, true},
        {"asked for at launch", false, true, true, true},
        {"greeted, not asked for", false, false, true, false},
        {"an update's relaunch, though asked for", true, true, true, false},
        {"an update's relaunch before the greeting", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::opensWindowAtLaunch(c.restartMarker, c.openAtLaunch, c.firstRunCompleted), c.opens);
    }
}

} // namespace
} // namespace vandril::test
