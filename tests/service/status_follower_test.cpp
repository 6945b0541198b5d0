#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using platform::ProcessResult;

// What the service does between operations, as the poll and the manager's
// announcements find it.
class StatusFollowing : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        controller = makeController();
    }

    void installAgent() { ASSERT_TRUE(service::writeLaunchAgent(controller->paths(), server).ok()); }

    std::unique_ptr<service::ServiceController> controller;
    QString server;
};

TEST_F(StatusFollowing, RefreshClearsStaleErrorOnlyWhenIdle)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->start()));
    launchctl.processStarts = false;
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootstrap"))
            return ProcessResult{kBootstrapError, 5};
        if (args.first() == QLatin1String("list"))
            return ProcessResult{QStringLiteral("{}"), 0};
        return std::nullopt;
    };
    ASSERT_TRUE(runTask(controller->start()));
    ASSERT_EQ(controller->state().lastError, kBootstrapError);

    launchctl.answer = nullptr;
    launchctl.running = true;
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) { announced.append(state); });
    // The same process at two refreshes: one sighting may be a crash loop
    // caught between two crashes.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->state().lastError, kBootstrapError);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->state().lastError, QString());
    // Each change announced once: running, then the cleared error; a refresh
    // that finds nothing new announces nothing.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_TRUE(announced.at(0).running);
    EXPECT_EQ(announced.at(0).lastError, kBootstrapError);
    EXPECT_TRUE(announced.at(1).lastError.isEmpty());
}

TEST_F(StatusFollowing, WaitForHealth)
{
    writeAgentWithPort(QStringLiteral("9123"));
    controller = makeController();
    EXPECT_EQ(runTask(controller->waitForHealth(0)), false);
    EXPECT_TRUE(http.requests.isEmpty());

    http.responder = [](const QUrl&) { return std::optional<platform::HttpResponse>({503, {}}); };
    launchctl.loaded = launchctl.running = true;
    EXPECT_EQ(runTask(controller->waitForHealth(5)), true);
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_EQ(http.requests.first(), QUrl(QStringLiteral("http://127.0.0.1:9123/api/v1/health")));

    // Another program answering on the port while our job is down is not our
    // server, and waiting longer would not make it one.
    launchctl.running = false;
    EXPECT_EQ(runTask(controller->waitForHealth(5)), false);
    EXPECT_EQ(http.requests.size(), 2);

    http.responder = nullptr;
    EXPECT_EQ(runTask(controller->waitForHealth(0.05)), false);
    EXPECT_GE(clock.pauses.count(500ms), 1);
}

// A server that hangs (SIGSTOP) still runs as far as the service manager
// knows; the poll's health checks tell. Each row is one poll.
TEST_F(StatusFollowing, AServerThatStopsAnsweringIsNotResponding)
{
    struct Poll {
        const char* name;
        bool running;
        bool answers;
        bool responding; // afterwards
    };
    const Poll polls[] = {
        {"answers", true, true, true},
        {"one missed check is not yet a hang", true, false, true},
        {"the second in a row is", true, false, false},
        {"and it stays so", true, false, false},
        {"an answer again", true, true, true},
        {"missed once more", true, false, true},
        {"missed twice more", true, false, false},
        {"stopped: not responding is no longer the news", false, false, true},
        {"running again starts a fresh count", true, false, true},
    };
    writeAgentWithPort(QStringLiteral("9123"));
    bool answers = false;
    http.responder = [&](const QUrl&) {
        return answers ? std::optional<platform::HttpResponse>({200, {}}) : std::nullopt;
    };
    QList<bool> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) {
                         if (state.responding != announced.value(announced.size() - 1, true))
                             announced.append(state.responding);
                     });
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.name);
        launchctl.loaded = launchctl.running = p.running;
        answers = p.answers;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        ASSERT_TRUE(runTask(controller->status().probeHealth()));
        EXPECT_EQ(controller->state().responding, p.responding);
    }
    // Announced on each change only.
    EXPECT_EQ(announced, (QList<bool>{false, true, false, true}));
}

// A manager that announces its changes (systemd) moves the state at once;
// the state must end as the job ends, however the reads answer.
class ManagerChanges : public ServiceFixture {
protected:
    void SetUp() override
    {
        manager->loaded = true;
        manager->clock = &clock;
        clock.holdPauses = true;
        service::ServiceEnvironment env = environment();
        env.manager = manager;
        controller = std::make_unique<service::ServiceController>(std::move(env));
    }

    std::shared_ptr<FakeServiceManager> manager = std::make_shared<FakeServiceManager>();
    std::unique_ptr<service::ServiceController> controller;
};

TEST_F(ManagerChanges, TheLastWordIsAReadBegunAfterTheLastChange)
{
    // A crash: the read it causes is slow to answer...
    manager->readDelays = {5s};
    manager->announceChange();
    // ...and the restart, announced in two steps, comes before that answer.
    manager->running = true;
    manager->announceChange();
    manager->announceChange();
    clock.advance(5s);
    QCoreApplication::processEvents();

    EXPECT_TRUE(controller->state().running) << "the slow, older read had the last word";
    EXPECT_EQ(manager->reads, 2) << "changes during a read cost one more read, not one each";
}

TEST_F(ManagerChanges, EachChangeApartIsReadAtOnce)
{
    manager->running = true;
    manager->announceChange();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->state().running);

    manager->running = false;
    manager->announceChange();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->state().running);
    EXPECT_EQ(manager->reads, 2);
}
