/*
 * Checks that launching the app takes a loaded server away from its former manager and hands it to
 * the current one. The tests put a LaunchAgent in a temporary home, set formerManager in the
 * environment, run reconcileAtLaunch and then compare both managers, the controller's state and
 * the file's bytes. Moves in both directions are covered, as is a former manager that has nothing
 * loaded.
 */
#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;
using namespace Qt::StringLiterals;

// A home whose server runs under one manager while the app now uses the
// other: the launch moves it, keeping the LaunchAgent as it was.
class ManagerMove : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(u"App/Contents/Helpers/vandril"_s, 42);
        // Installed by this build before: the launch only refreshes.
        preferences.setValue(service::PreferenceKeys::serviceBuild, u"1.2.3"_s);
    }

    void installAgent(bool runAtLoad = true)
    {
        service::ServicePaths paths(home.folders());
        ASSERT_TRUE(service::writeLaunchAgent(paths, server).ok());
        ASSERT_TRUE(service::setLaunchAgentPort(paths.launchAgentFile, 8181).ok());
        ASSERT_TRUE(service::setLaunchAgentRunAtLoad(paths.launchAgentFile, runAtLoad).ok());
        // Taken after both edits, so the later comparison also covers the port and the run-at-load
        // flag. The home reads by relative path, hence the conversion.
        agentBefore = home.read(QDir(home.path()).relativeFilePath(paths.launchAgentFile));
    }

    [[nodiscard]] QByteArray agentNow() const
    {
        return home.read(QDir(home.path()).relativeFilePath(agentPath()));
    }

    QString server;
    QByteArray agentBefore;
};

TEST_F(ManagerMove, FromOurSupervisorToAnotherManager)
{
    installAgent();
    // The file has to exist before the launch, or its absence afterwards would prove nothing.
    const QString loginEntry = service::ServicePaths(home.folders()).supervisorLoginEntry;
    home.write(QDir(home.path()).relativeFilePath(loginEntry), "[Desktop Entry]\n");
    launchctl.loaded = launchctl.running = true;
    auto fresh = std::make_shared<FakeServiceManager>();
    service::ServiceEnvironment env = environment();
    // Unlike the manager environment() makes, this one is given the login entry, so taking the job
    // down can remove that file too.
    env.formerManager = std::make_shared<service::LaunchctlServiceManager>(
        service::LaunchctlClient(&launchctl, env.tools.launchctl, env.user.uid), loginEntry);
    env.manager = fresh;
    service::ServiceController controller(std::move(env));

    ASSERT_TRUE(runTask(controller.reconciliation().reconcileAtLaunch()).has_value());
    EXPECT_EQ(launchctl.count(u"bootout"_s), 1);
    EXPECT_FALSE(launchctl.loaded);
    EXPECT_FALSE(QFile::exists(loginEntry)) << "the supervisor would load the job again at login";
    EXPECT_TRUE(fresh->calls.contains(u"load"_s));
    // The fake starts the job on load because runsAtLoad is true by default.
    EXPECT_TRUE(controller.state().running);
    EXPECT_EQ(agentNow(), agentBefore);
    // 8181 differs from the default 8080, so it can only have come from the kept LaunchAgent.
    EXPECT_EQ(controller.state().port, 8181);
    EXPECT_TRUE(logger.infos.contains(u"Moving the server from launchctl to fake"_s)) << qPrintable(logger.infos.join(u'\n'));
}

TEST_F(ManagerMove, FromAnotherManagerToOurSupervisor)
{
    struct Case {
        const char* name;
        bool running;
        bool runAtLoad;
        // True when the job was running or starts at login: a stopped job with runAtLoad true is
        // started here, and one with both false is left down.
        bool startsHere;
    };
    const Case cases[] = {
        {"running", true, true, true},
        {"stopped, starts at login", false, true, true},
        {"running, not at login", true, false, true},
        {"stopped, not at login", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so without this reset the bootstrap calls of an earlier row
        // would count in the next.
        launchctl = {};
        installAgent(c.runAtLoad);
        auto former = std::make_shared<FakeServiceManager>();
        former->loaded = true;
        former->running = c.running;
        service::ServiceEnvironment env = environment();
        env.formerManager = former;
        service::ServiceController controller(std::move(env));

        ASSERT_TRUE(runTask(controller.reconciliation().reconcileAtLaunch()).has_value());
        // The whole list is compared: the former manager gets a single unload and no separate stop
        // or enable.
        EXPECT_EQ(former->calls, QStringList{u"unload"_s});
        EXPECT_EQ(launchctl.count(u"bootstrap"_s) > 0, c.startsHere);
        EXPECT_EQ(controller.state().running, c.startsHere);
        EXPECT_EQ(agentNow(), agentBefore);
        EXPECT_EQ(controller.state().startAtLogin, c.runAtLoad);
    }
}

TEST_F(ManagerMove, NothingUnderTheFormerManagerMovesNothing)
{
    installAgent();
    auto former = std::make_shared<FakeServiceManager>();
    service::ServiceEnvironment env = environment();
    // The fake's loaded flag stays false, which is what makes this a launch without a move,
    // although the LaunchAgent asks to run at load.
    env.formerManager = former;
    service::ServiceController controller(std::move(env));
    ASSERT_TRUE(runTask(controller.reconciliation().reconcileAtLaunch()).has_value());
    EXPECT_TRUE(former->calls.isEmpty());
    EXPECT_EQ(launchctl.count(u"bootstrap"_s), 0);
    EXPECT_EQ(agentNow(), agentBefore);
}
