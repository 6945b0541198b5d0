#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;

// The state and the LaunchAgent it is read from: read when the file
// changes, and each change announced once.
class Store : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        controller = makeController();
    }

    std::unique_ptr<service::ServiceController> controller;
    QString server;
};

TEST_F(Store, TheLaunchAgentIsReadWhenItChangesNotAtEveryPoll)
{
    writeAgent({{QStringLiteral("RunAtLoad"), false},
                {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9001")}}}});
    controller = makeController();
    const int readsAtStart = controller->store().launchAgent().reads();
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&announced](const service::ServiceState& state) { announced.append(state); });

    // An edit the watch has not reported yet is not seen by the poll, which
    // reads nothing.
    writeAgent({{QStringLiteral("RunAtLoad"), true},
                {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9002")}}}});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->store().launchAgent().reads(), readsAtStart);
    EXPECT_FALSE(controller->state().startAtLogin);
    EXPECT_EQ(controller->state().port, 9001);
    const QString folder = controller->state().dataDirectory;

    // Reported: read once, and the port announced once.
    ASSERT_TRUE(watcher.current);
    announced.clear();
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->store().launchAgent().reads(), readsAtStart + 1);
    EXPECT_EQ(controller->state().port, 9002);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.value(0).port, 9002);
    EXPECT_EQ(announced.value(0).dataDirectory, folder);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->state().startAtLogin);

    // A write that changes neither the port nor the data folder is not
    // announced.
    announced.clear();
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->store().launchAgent().reads(), readsAtStart + 2);
    EXPECT_TRUE(announced.isEmpty());

    // A data folder moved by hand is announced in the state, the port kept.
    const QString moved = home.file(QStringLiteral("Elsewhere"));
    writeAgent({{QStringLiteral("RunAtLoad"), true},
                {QStringLiteral("EnvironmentVariables"),
                 QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9002")}, {QStringLiteral("DATA_DIR"), moved}}}});
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->state().dataDirectory, moved);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.value(0).dataDirectory, moved);
    EXPECT_EQ(announced.value(0).port, 9002);
}

TEST_F(Store, APortChangeReadsTheKeptLaunchAgentOnce)
{
    ASSERT_TRUE(runTask(controller->install(server)));
    QList<qint64> ports;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&ports, last = controller->state().port](const service::ServiceState& state) mutable {
        if (state.port != last)
            ports.append(last = state.port);
    });
    const int before = controller->store().launchAgent().reads();
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    // The edit reads the file it rewrites; the kept copy is read once after.
    EXPECT_EQ(controller->store().launchAgent().reads() - before, 1);
    EXPECT_EQ(ports, QList<qint64>{9001});
    EXPECT_EQ(controller->state().port, 9001);
}
