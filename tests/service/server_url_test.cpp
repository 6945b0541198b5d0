#include "service/server_url.h"
#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;
using service::ServiceController;

TEST(ServerURL, Validation)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"http://localhost:8080", true},
        {"https://localhost", true},
        {"HTTP://localhost:1", true},
        {"  https://192.168.1.20:8443/vandril  ", true},
        {"\thttp://10.0.0.1\t", true},
        {"http://192.168.1.300", true}, // not IPv4, but a valid host name
        {"http://vandril.example.com:9000/path", true},
        {"http://my-host.lan", true},
        {"http://LOCALHOST:8080", false}, // "localhost" is matched exactly; one label otherwise
        {"http://user:pw@localhost:8080/x?y#z", true},
        {"http://[::1]:8080", false},
        {"ftp://localhost:8080", false},
        {"http://", false},
        {"http:///path", false},
        {"http://intranet:8080", false},
        {"http://a..b", false},
        {"http://-bad.example.com", false},
        {"http://bad-.example.com", false},
        {"localhost:8080", false},
        {"not a url", false},
        {"", false},
        {"http://exa mple.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(service::isValidServerURL(QString::fromUtf8(c.text)), c.valid);
    }
}

class ServerURLFixture : public ServiceFixture {};

TEST_F(ServerURLFixture, InitialValueFromPreferencesAndLaunchAgent)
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
        preferences.m_values.clear();
        QFile::remove(agentPath());
        if (c.stored)
            preferences.setValue(QStringLiteral("vandril.serverURL"), *c.stored);
        if (c.agentPort)
            writeAgentWithPort(*c.agentPort);
        auto controller = makeController();
        EXPECT_EQ(controller->serverURLString(), c.expected);
        if (c.persisted)
            EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")).toString(), c.expected);
        else
            EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")), c.stored ? QVariant(*c.stored) : QVariant());
    }
}

TEST_F(ServerURLFixture, ServerURLIsTrimmedAndFallsBack)
{
    preferences.setValue(QStringLiteral("vandril.serverURL"), QStringLiteral(" \thttps://192.168.1.20:8443/app "));
    auto controller = makeController();
    EXPECT_EQ(controller->serverURL(), QUrl(QStringLiteral("https://192.168.1.20:8443/app")));
}

TEST_F(ServerURLFixture, AssignmentsPersistAtOnce)
{
    auto controller = makeController();
    controller->setServerURLString(QStringLiteral("https://vandril.example.com"));
    controller->setOpenWindowAtLaunch(true);
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serverURL")).toString(), QStringLiteral("https://vandril.example.com"));
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.openWindowAtLaunch")).toBool(), true);
    auto second = makeController();
    EXPECT_TRUE(second->openWindowAtLaunch());
    EXPECT_EQ(second->serverURLString(), QStringLiteral("https://vandril.example.com"));
}

TEST_F(ServerURLFixture, EditedLaunchAgentResynchronisesAndReplacedFileIsFollowed)
{
    writeAgentWithPort(QStringLiteral("8080"));
    auto controller = makeController();
    ASSERT_TRUE(watcher.current);
    EXPECT_EQ(watcher.watchedPaths.size(), 1);

    writeAgentWithPort(QStringLiteral("8181"));
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->serverURLString(), QStringLiteral("http://127.0.0.1:8181"));

    // An editor's save replaces the file: the watch moves to the new one.
    writeAgentWithPort(QStringLiteral("8282"));
    QPointer<FakeFileWatch> old = watcher.current;
    old->fire(platform::FileEvent::Rename);
    EXPECT_EQ(controller->serverURLString(), QStringLiteral("http://127.0.0.1:8282"));
    ASSERT_TRUE(waitUntil([&] { return watcher.watchedPaths.size() == 2; }));
    EXPECT_TRUE(!old || old->cancelled);

    // Deleted for good: one resync to the default port and no new watch.
    QFile::remove(agentPath());
    watcher.current->fire(platform::FileEvent::Delete);
    EXPECT_EQ(controller->serverURLString(), QStringLiteral("http://127.0.0.1:8080"));
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(watcher.watchedPaths.size(), 2);
    EXPECT_TRUE(controller->isPlistInstalled());
}
