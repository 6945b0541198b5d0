/*
 * Checks that a controller keeps its last known state while its service manager gives no answer,
 * and takes up the real state once answers return. The fixture brings a controller to a known
 * running state on a fake manager; the test then switches the fake's flags and refreshes after
 * each change.
 */
#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;

namespace {

// A service manager that stops answering (its bus frozen, restarted or gone)
// while the server it runs goes on.
class UnansweredManager : public ServiceFixture {
protected:
    void SetUp() override
    {
        makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        writeAgentWithPort(QStringLiteral("5151"));
        // Set before the controller exists, so its first refresh already finds a running server.
        manager->loaded = manager->running = true;
        manager->clock = &clock;
        service::ServiceEnvironment env = environment();
        env.manager = manager;
        controller = std::make_unique<service::ServiceController>(std::move(env));
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        // The steps start from a known running server; without it there would be nothing to keep.
        ASSERT_TRUE(controller->state().running);
    }

    // Shared with the controller, so flags changed here take effect at its next refresh.
    std::shared_ptr<FakeServiceManager> manager = std::make_shared<FakeServiceManager>();
    std::unique_ptr<service::ServiceController> controller;
};

TEST_F(UnansweredManager, ARefreshWithoutAnAnswerKeepsWhatWasLastKnown)
{
    struct Step {
        const char* name;
        bool answers;
        bool serverRuns;
        bool running;        // expected
        bool managerAnswers; // expected
    };
    // The order matters, as each step inherits the state left by the one before. In the fourth the
    // server has stopped, yet running stays true until the fifth gets an answer.
    const Step steps[] = {
        {"the manager stops answering: not a stop", false, true, true, false},
        {"still no answer", false, true, true, false},
        {"it answers again, the server still runs", true, true, true, true},
        {"no answer while the server stops", false, false, true, false},
        {"it answers again: the stop is seen now", true, false, false, true},
    };
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) { announced.append(state); });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        manager->answers = step.answers;
        manager->running = step.serverRuns;
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        EXPECT_EQ(controller->state().running, step.running);
        EXPECT_EQ(controller->state().managerAnswers, step.managerAnswers);
    }
    for (const service::ServiceState& state : std::as_const(announced))
        EXPECT_TRUE(state.running || state.managerAnswers) << "a stop was announced that nobody saw";
}

} // namespace
