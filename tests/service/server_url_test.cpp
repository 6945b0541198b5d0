/*
 * Covers which typed texts count as a server URL, and how the controller follows the port written
 * in the LaunchAgent. The second test drives a fake file watcher by hand: it rewrites or removes
 * the file, fires the matching event, and then checks the port, the watches placed and the ports
 * announced.
 */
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
    // The valid rows have an http or https scheme in any case and a host that is exactly localhost
    // or has several dotted labels. White space around the text, user info, a path, a query and a
    // fragment do no harm.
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

class LaunchAgentPort : public ServiceFixture {};

TEST_F(LaunchAgentPort, EditedLaunchAgentIsFollowedAndReplacedFileWatchedAgain)
{
    writeAgentWithPort(QStringLiteral("8080"));
    auto controller = makeController();
    ASSERT_TRUE(watcher.current);
    EXPECT_EQ(watcher.watchedPaths.size(), 1);
    QList<qint64> announced;
    // Connected after construction, so the port read at the start, 8080, is not in the list.
    QObject::connect(controller.get(), &ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) { announced.append(state.port); });

    writeAgentWithPort(QStringLiteral("8181"));
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->state().port, 8181);

    // An editor's save replaces the file: the watch moves to the new one.
    writeAgentWithPort(QStringLiteral("8282"));
    // A guarded pointer, since the controller may delete this watch while it handles the event;
    // the check below accepts a watch that is gone or cancelled.
    QPointer<FakeFileWatch> old = watcher.current;
    old->fire(platform::FileEvent::Rename);
    EXPECT_EQ(controller->state().port, 8282);
    ASSERT_TRUE(waitUntil([&] { return watcher.watchedPaths.size() == 2; }));
    EXPECT_TRUE(!old || old->cancelled);

    // Deleted for good: back to the default port and no new watch.
    QFile::remove(agentPath());
    watcher.current->fire(platform::FileEvent::Delete);
    EXPECT_EQ(controller->state().port, 8080);
    // Gives a delayed attempt to watch again the time to show itself; the count must stay at two.
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(watcher.watchedPaths.size(), 2);
    EXPECT_TRUE(controller->state().installed);
    EXPECT_EQ(announced, (QList<qint64>{8181, 8282, 8080}));
}
