// What the service manager does with our definition of the job (a mask, its
// own record of start at login, overrides) and the marks a stop leaves, as
// the controller shows and follows them.

#include "service/job_notes.h"
#include "service/service_policy.h"
#include "service/stop_request.h"
#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;
using namespace Qt::StringLiterals;

namespace {

class JobDefinition : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(u"App/Contents/Helpers/vandril"_s, 42);
        // Installed by this build before: the launch only refreshes.
        preferences.setValue(service::PreferenceKeys::serviceBuild, u"1.2.3"_s);
        // Each test of this fixture starts with a LaunchAgent on disk, which the cases below then
        // edit in place.
        ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
    }

    // Builds a controller over the given fake instead of the fixture's own manager. The test keeps
    // its own shared pointer to the fake, so it can still read the calls and flags after the
    // controller has acted on them.
    std::unique_ptr<service::ServiceController> controllerOver(std::shared_ptr<FakeServiceManager> manager)
    {
        service::ServiceEnvironment env = environment();
        // Has to come before the move below, which leaves this pointer empty.
        manager->clock = &clock;
        env.manager = std::move(manager);
        return std::make_unique<service::ServiceController>(std::move(env));
    }

    QString server;
};

TEST_F(JobDefinition, AMaskedJobIsNeverStartedAndTheStateSaysSo)
{
    // Both rounds make the same start, so the second shows that the mask, and not the set-up, is
    // what keeps the calls away. A refused start must also not leave the state marked as working.
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "not masked");
        auto manager = std::make_shared<FakeServiceManager>();
        manager->masked = masked;
        const auto controller = controllerOver(manager);
        ASSERT_TRUE(runTask(controller->start()));
        EXPECT_EQ(controller->state().masked, masked);
        EXPECT_EQ(controller->state().running, !masked);
        EXPECT_FALSE(controller->state().working);
        if (masked) {
            EXPECT_TRUE(manager->calls.isEmpty()) << qPrintable(manager->calls.join(u", "_s));
            EXPECT_EQ(controller->state().lastError, service::maskedText(u"fake"_s));
        } else {
            EXPECT_TRUE(manager->calls.contains(u"load"_s));
            EXPECT_EQ(controller->state().lastError, QString());
        }
    }
}

TEST_F(JobDefinition, StartAtLoginAndOverridesAreWhatTheManagerSays)
{
    struct Case {
        const char* name;
        bool agentRunsAtLoad;
        std::optional<bool> managerStartsAtLogin;
        bool shown;
    };
    // A record kept by the manager wins over the LaunchAgent: with RunAtLoad true and a record of
    // false, the state shows false. Only where the record is nullopt does RunAtLoad decide.
    const Case cases[] = {
        {"the manager keeps no record: the LaunchAgent says", true, std::nullopt, true},
        {"the LaunchAgent off, no record", false, std::nullopt, false},
        {"disabled by hand behind the app's back", true, false, false},
        {"enabled by hand", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one file, so each sets RunAtLoad explicitly and does not inherit the
        // previous round's value.
        ASSERT_TRUE(service::setLaunchAgentRunAtLoad(agentPath(), c.agentRunsAtLoad).ok());
        auto manager = std::make_shared<FakeServiceManager>();
        manager->startsAtLogin = c.managerStartsAtLogin;
        // Set in every round, since the override has to be shown unchanged whatever the login
        // record says.
        manager->overriddenBy = u"drop-ins /u/override.conf"_s;
        const auto controller = controllerOver(manager);
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        EXPECT_EQ(controller->state().startAtLogin, c.shown);
        EXPECT_EQ(controller->state().overriddenBy, u"drop-ins /u/override.conf"_s);
    }
}

TEST_F(JobDefinition, LaunchTurnsStartAtLoginBackOnWhereTheManagerLostIt)
{
    struct Case {
        const char* name;
        bool agentRunsAtLoad;
        std::optional<bool> managerStartsAtLogin;
        bool masked;
        bool repaired;
    };
    // A repair needs RunAtLoad true, a record of false and no mask, all together. Each row after
    // the first changes just one of these, and that alone must prevent the `enable`. A record of
    // nullopt does not count as false: a manager that keeps none has lost nothing.
    const Case cases[] = {
        {"left disabled by an install cut short", true, false, false, true},
        {"enabled as wanted", true, true, false, false},
        {"the user turned it off in the app", false, false, false, false},
        {"a manager that keeps no record", true, std::nullopt, false, false},
        {"masked by the user", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service::setLaunchAgentRunAtLoad(agentPath(), c.agentRunsAtLoad).ok());
        auto manager = std::make_shared<FakeServiceManager>();
        // An unmasked job is already up, so that start at login is what the rows are about; a
        // masked one is neither loaded nor running.
        manager->loaded = manager->running = !c.masked;
        manager->startsAtLogin = c.managerStartsAtLogin;
        manager->masked = c.masked;
        const auto controller = controllerOver(manager);
        ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch()).has_value());
        EXPECT_EQ(manager->calls.contains(u"enable"_s), c.repaired) << qPrintable(manager->calls.join(u", "_s));
        // The repair has to reach both the manager's record and the state on show, the latter
        // without the test asking for another refresh.
        if (c.repaired) {
            EXPECT_EQ(manager->startsAtLogin, std::optional<bool>(true));
            EXPECT_TRUE(controller->state().startAtLogin);
        }
    }
}

TEST_F(JobDefinition, AStopNotesTheRequestAndAStartEndsIt)
{
    auto manager = std::make_shared<FakeServiceManager>();
    const auto controller = controllerOver(manager);
    const service::ServicePaths& paths = controller->paths();
    // Five seconds of margin, so that a stop made moments later still falls after this time even
    // if its own time is rounded down.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_FALSE(service::stopRequestedSince(paths, before));
    ASSERT_TRUE(runTask(controller->stop()));
    EXPECT_TRUE(service::stopRequestedSince(paths, before));
    // The same request asked about from a minute ahead: it is older than that time, so the answer
    // is no although the stop was noted.
    EXPECT_FALSE(service::stopRequestedSince(paths, QDateTime::currentDateTime().addSecs(60)));
    // The question that was just answered with yes must now get a no for the same time, so the
    // start itself has to end the request; its age plays no part.
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_FALSE(service::stopRequestedSince(paths, before));
}

TEST(LaunchLogin, RepairsOnlyAnEnablementTheUserWantsAndTheManagerLost)
{
    struct Case {
        const char* name;
        service::ServicePolicy::LoginState state;
        bool repairs;
    };
    // The values in a state stand for installed, wanted, the manager's record and masked, in that
    // order. Each row after the first changes one value of the row that repairs, which shows every
    // condition to be needed on its own.
    const Case cases[] = {
        {"disabled, wanted", {true, true, false, false}, true},
        {"enabled, wanted", {true, true, true, false}, false},
        {"no record", {true, true, std::nullopt, false}, false},
        {"not wanted", {true, false, false, false}, false},
        {"masked", {true, true, false, true}, false},
        {"not installed", {false, true, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service::ServicePolicy::repairsStartAtLogin(c.state), c.repairs);
    }
}

TEST(StatusLastError, CleanStopsHaveNoneAndFailuresSayHowTheyEnded)
{
    // The wait status is in the raw form of wait(2): an exit code sits in the second byte, so 3 <<
    // 8, or 768, is an exit with status 3, while a bare 15 or 9 is the signal that ended the
    // process. No value means that no status is known.
    const auto job = [](bool running, std::optional<int> waitStatus, bool failed, int restarts = 0) {
        service::JobState state;
        state.loaded = true;
        state.running = running;
        state.lastWaitStatus = waitStatus;
        state.lastRunFailed = failed;
        state.restarts = restarts;
        return state;
    };
    struct Case {
        const char* name;
        service::StatusErrorFacts facts;
        QString expected;
    };
    const QString line = u"Error: listen EADDRINUSE"_s;
    // The line from standard error is never enough by itself: after signal 15 with no failure
    // noted it stays hidden, while after a failed exit with 3 it is appended. Four restarts are
    // reported even while the job runs, one is not. An error of this process's own replaces
    // whatever the job would say, and a service that is not installed shows nothing, even with a
    // failed exit on record.
    const Case cases[] = {
        {"stopped cleanly, an old line on standard error", {{}, true, job(false, 15, false), line, false}, {}},
        {"exited normally", {{}, true, job(false, 0, false), line, true}, {}},
        {"exited with status 3",
         {{}, true, job(false, 3 << 8, true), line, false},
         u"The server exited with status 3: Error: listen EADDRINUSE"_s},
        {"crash loop, between two crashes",
         {{}, true, job(false, 9, true, 4), {}, false},
         u"The server was ended by signal 9. The service manager has restarted it 4 times."_s},
        {"failed without a status", {{}, true, job(false, std::nullopt, true), {}, false}, u"The server failed."_s},
        {"crash loop, up for a moment",
         {{}, true, job(true, std::nullopt, false, 4), line, true},
         u"The service manager has restarted the server 4 times; it last said: Error: listen EADDRINUSE"_s},
        {"restarted once long ago, running well", {{}, true, job(true, std::nullopt, false, 1), line, false}, {}},
        {"this process's own operation failed",
         {u"Port 8080 is in use."_s, true, job(false, 0, false), line, true},
         u"Port 8080 is in use."_s},
        {"not installed", {{}, false, job(false, 3 << 8, true), line, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service::statusLastError(c.facts), c.expected);
    }
}

} // namespace
