// The tray's stop notice over the real service controller: a stop that
// another process of the application was asked for (the command line's
// stop) is no surprise.

#include "../service/service_fixture.h"
#include "tray/tray_status.h"
#include "platform/desktop_notifier.h"
#include "service/stop_request.h"

namespace vandril::test {
namespace {

using namespace Qt::StringLiterals;

class CountingNotifier final : public platform::DesktopNotifier {
public:
    QCoro::Task<bool> notify(platform::DesktopNotice notice) override
    {
        notices << notice.body;
        co_return true;
    }
    QStringList notices;
};

class TrayStatusTest : public ServiceFixture {};

TEST_F(TrayStatusTest, AStopAnotherProcessWasAskedForBringsNoNotice)
{
    ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()),
                                          makeExecutable(u"App/Contents/Helpers/vandril"_s))
                    .ok());
    clock.setWallTime(QDateTime::currentDateTime());
    struct Case {
        const char* name;
        bool askedFor;
        int notices;
    };
    const Case cases[] = {
        {"stopped by the command line", true, 0},
        {"stopped behind the application's back", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = std::make_shared<FakeServiceManager>();
        manager->clock = &clock;
        manager->loaded = manager->running = true;
        service::ServiceEnvironment env = environment();
        env.manager = manager;
        service::ServiceController controller(std::move(env));
        CountingNotifier notifier;
        app::TrayStatus tray(controller, notifier, clock, [](const QString&) { return false; });
        ASSERT_TRUE(runTask(controller.refreshStatus()));
        ASSERT_TRUE(controller.state().running);

        // What another process does: its stop notes the request first.
        if (c.askedFor)
            service::noteStopRequested(controller.paths());
        manager->running = false;
        manager->announceChange();
        ASSERT_TRUE(waitUntil([&] { return !controller.state().running; }));
        // A notice is sent once the manager has said why; the same look ends it.
        ASSERT_TRUE(runTask(controller.refreshStatus()));
        QCoreApplication::processEvents();
        EXPECT_EQ(notifier.notices.size(), c.notices) << qPrintable(notifier.notices.join(u'\n'));
        service::clearStopRequest(controller.paths());
    }
}

} // namespace
} // namespace vandril::test
