/*
 * Runs the controller's reconciliation at launch against a fake service manager, login item and
 * preferences, with a LaunchAgent file in a home folder the tests control. Each test first sets up
 * what an earlier launch, an update or the user left behind, and only then makes the controller.
 * Where that comes from environment(true), the launch sequence runs unprompted and the test waits
 * for launchSequenceFinished; elsewhere the test runs reconcileAtLaunch() itself. Results are read
 * from the recorded launchctl calls, the preferences, the controller's state and the rewritten
 * file.
 */
#include "service_fixture.h"

using namespace vandril;
using namespace vandril::test;

class Reconciliation : public ServiceFixture {};

TEST_F(Reconciliation, FreshMachineInstallsAndRecordsTheBuild)
{
    makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    // Nothing below starts the sequence. The signals are connected only after construction, so the
    // test counts on the sequence finishing later, once waitUntil lets events run.
    auto controller = std::make_unique<service::ServiceController>(environment(true));
    int installs = 0;
    QObject::connect(controller.get(), &service::ServiceController::installed, controller.get(), [&] { ++installs; });
    bool finished = false;
    std::optional<bool> marker;
    QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                     [&](bool m) { finished = true; marker = m; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(marker, false);
    EXPECT_TRUE(controller->state().installed);
    EXPECT_TRUE(controller->state().running);
    // This is the 42 given to makeExecutable above, recorded as text.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
    // Said once, for the application to show what it will.
    EXPECT_EQ(installs, 1);
}

TEST_F(Reconciliation, RestartMarkerRestartsAndOpensNoWindow)
{
    // The whole launch sequence, as the application starts it: with the
    // marker an update left, the server restarts and the sequence says so,
    // which keeps the window shut; the same launch without it says no marker.
    struct Case {
        const char* name;
        bool marker;
        int kickstarts;
    };
    const Case cases[] = {
        {"after an update's relaunch", true, 1},
        {"an ordinary launch", false, 0},
    };
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    const QString marker = home.file(QStringLiteral(".local/share/Vandril/updates/service-restart-pending"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one home folder and one set of fakes, so everything a launch may have
        // changed is put back before the next controller is made.
        ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
        if (c.marker)
            home.write(QStringLiteral(".local/share/Vandril/updates/service-restart-pending"), "");
        // The recorded build already matches the server's, so a change of build cannot be what
        // causes the kickstart.
        preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
        // Starts as true so that the round with the marker has something to reset: a restart after
        // an update must end with the service no longer counted as removed.
        preferences.setValue(QStringLiteral("vandril.serviceRemovedByUser"), true);
        launchctl.calls.clear();
        // With the job already up, an ordinary launch has nothing to start, and the expected count
        // of kickstarts is 0.
        launchctl.loaded = launchctl.running = true;

        // Empty until the signal arrives, so that a reported false is not mistaken for no report.
        std::optional<bool> finished;
        auto controller = std::make_unique<service::ServiceController>(environment(true));
        QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                         [&](bool restartMarker) { finished = restartMarker; });
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        // Lets events still queued run before the counts are read, so that a late kickstart would
        // be noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(*finished, c.marker);
        // The marker has to be used up by the launch that acts on it; left behind, it would make
        // the following launch restart the server as well.
        EXPECT_FALSE(QFile::exists(marker));
        EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), c.kickstarts);
        if (c.marker) {
            EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceRemovedByUser")), QVariant(false));
        }
    }
}

// A first launch killed part way through its install: whatever step it got
// to, the next launch leaves the service installed, running, started at
// login and the build recorded.
TEST_F(Reconciliation, AnInstallCutShortIsFinishedAtTheNextLaunch)
{
    struct Case {
        const char* name;
        bool loginItem; // the app registered itself to start at login
        bool loaded;    // the service manager loaded the job
    };
    // The rows follow the order of the install, each getting one step further than the one before.
    // None gets as far as recording the build.
    const Case cases[] = {
        {"killed after writing the LaunchAgent", false, false},
        {"killed after registering the login item", true, false},
        {"killed after the job was loaded", true, true},
    };
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the build the previous round recorded; without this, the later rounds would look
        // like installs that had finished.
        preferences.m_values.clear();
        launchctl.calls.clear();
        ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
        loginItem.registered = c.loginItem;
        launchctl.loaded = launchctl.running = c.loaded;

        auto controller = makeController();
        ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch()));
        EXPECT_TRUE(controller->state().running);
        EXPECT_TRUE(launchctl.loaded);
        EXPECT_TRUE(loginItem.registered);
        EXPECT_TRUE(controller->state().lastError.isEmpty()) << qPrintable(controller->state().lastError);
        EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));

        // Finished for good: the launch after that changes nothing.
        launchctl.calls.clear();
        // A second controller over the same fakes plays the following launch. The two counts
        // cannot be negative, so a sum of 0 means that neither a bootstrap nor a kickstart took
        // place.
        auto next = makeController();
        ASSERT_TRUE(runTask(next->reconciliation().reconcileAtLaunch()));
        EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")) + launchctl.count(QStringLiteral("kickstart")), 0);
        EXPECT_TRUE(next->state().running);
    }
}

TEST_F(Reconciliation, RemovedByUserIsRespected)
{
    makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    // The server is in place and no LaunchAgent exists, just as on a fresh machine, so this flag
    // alone must hold back the install.
    preferences.setValue(QStringLiteral("vandril.serviceRemovedByUser"), true);
    auto controller = std::make_unique<service::ServiceController>(environment(true));
    int installs = 0;
    QObject::connect(controller.get(), &service::ServiceController::installed, controller.get(), [&] { ++installs; });
    bool finished = false;
    QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                     [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(QFile::exists(agentPath()));
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 0);
    EXPECT_EQ(installs, 0);
    // The build is recorded even though nothing was installed.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
}

TEST_F(Reconciliation, OlderSystemWideServerMovesToTheBuiltInOne)
{
    // The two servers differ by one, 101 against 100, so the built-in one is only just newer. The
    // recorded 42 matches neither.
    const QString bundled = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 101);
    const QString system = makeExecutable(QStringLiteral("SystemLibrary/Vandril/vandril"), 100);
    writeAgent({{QStringLiteral("ProgramArguments"), QVariantList{system}}, {QStringLiteral("RunAtLoad"), true}});
    preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    launchctl.loaded = launchctl.running = true;
    auto controller = makeController();
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch()));
    EXPECT_EQ(readAgent().value(QStringLiteral("ProgramArguments")).toList(), QVariantList{bundled});
}

// LaunchAgents the service manager cannot run, found at launch: each is
// rewritten for the built-in server, keeping every value that can be text.
struct HostileAgent {
    const char* name;
    QByteArray bytes;                  // used when `dictionary` is empty
    QVariantMap dictionary;
    QVariantMap expectedEnvironment;   // beyond NODE_ENV and the default DATA_DIR
    // Names of the variables that have to be reported as dropped, in the order the log message
    // joins them.
    QStringList dropped;
};

class HostileAgentAtLaunch : public ServiceFixture, public testing::WithParamInterface<HostileAgent> {};

TEST_P(HostileAgentAtLaunch, IsRepairedKeepingWhatItCan)
{
    const HostileAgent& c = GetParam();
    const QString bundled = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    // An empty dictionary selects the raw bytes, so the "empty" case writes a file of no length at
    // all.
    if (c.dictionary.isEmpty())
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), c.bytes);
    else
        writeAgent(c.dictionary);
    preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    auto controller = makeController();
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch()));

    const QVariantMap agent = readAgent();
    EXPECT_EQ(agent.value(QStringLiteral("ProgramArguments")).toList(), QVariantList{bundled})
        << qPrintable(logger.errors.join(u'|') + logger.infos.join(u'|') + controller->state().lastError);
    QVariantMap environment = agent.value(QStringLiteral("EnvironmentVariables")).toMap();
    // Taken out as it is checked, so that it does not turn up in the comparison of the whole map
    // below.
    EXPECT_EQ(environment.take(QStringLiteral("NODE_ENV")), QVariant(QStringLiteral("production")));
    // The default folder is left out of the comparison unless a case names one of its own.
    if (!c.expectedEnvironment.contains(QStringLiteral("DATA_DIR")))
        environment.remove(QStringLiteral("DATA_DIR"));
    QVariantMap expected = c.expectedEnvironment;
    // A case that names no port expects the default: the garbage file has to end up with a PORT of
    // 8080.
    if (!expected.contains(QStringLiteral("PORT")))
        expected.insert(QStringLiteral("PORT"), QStringLiteral("8080"));
    // The maps must match in full, so a variable that should have been dropped fails the test just
    // as a lost one does.
    EXPECT_EQ(environment, expected);
    // A file that cannot be read gives a default LaunchAgent here, so the check never reaches for
    // a value that is absent.
    EXPECT_TRUE(service::readLaunchAgent(agentPath()).value_or(service::LaunchAgent{}).isUsable());
    EXPECT_TRUE(controller->state().running);
    // Where nothing had to be dropped no error may be logged at all, not even for a file that was
    // not a property list.
    if (c.dropped.isEmpty())
        EXPECT_TRUE(logger.errors.isEmpty()) << qPrintable(logger.errors.join(u'|'));
    else
        EXPECT_TRUE(logger.errors.contains(QStringLiteral("LaunchAgent values dropped, not text: ") + c.dropped.join(QStringLiteral(", "))))
            << qPrintable(logger.errors.join(u'|'));
}

// A program that exists on the machine, so the cases that use it need repair for some other reason
// than a missing program, unlike the one with /gone/vandril.
const QString kInstalledServer = QStringLiteral("/bin/sh");

// Whether a value can be text decides what survives: the integer 9090 comes back as the text
// "9090", while the boolean FLAG is dropped and named in the log. In that last case PORT 9292 and
// MINE are still kept, so one bad value must not cost the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAgentAtLaunch,
    testing::Values(
        HostileAgent{"garbage", "\x01\x02 not a property list", {}, {}, {}},
        HostileAgent{"empty", "", {}, {}, {}},
        HostileAgent{"no ProgramArguments",
                     {},
                     {{QStringLiteral("EnvironmentVariables"),
                       QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9191")}, {QStringLiteral("MINE"), QStringLiteral("x")}}}},
                     {{QStringLiteral("PORT"), QStringLiteral("9191")}, {QStringLiteral("MINE"), QStringLiteral("x")}},
                     {}},
        HostileAgent{"no Label, which the service manager refuses",
                     {},
                     {{QStringLiteral("ProgramArguments"), QVariantList{kInstalledServer}},
                      {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9393")}}}},
                     {{QStringLiteral("PORT"), QStringLiteral("9393")}},
                     {}},
        HostileAgent{"PORT written as an integer",
                     {},
                     {{QStringLiteral("ProgramArguments"), QVariantList{kInstalledServer}},
                      {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), 9090}}}},
                     {{QStringLiteral("PORT"), QStringLiteral("9090")}},
                     {}},
        HostileAgent{"program missing and one value that cannot be text",
                     {},
                     {{QStringLiteral("ProgramArguments"), QVariantList{QStringLiteral("/gone/vandril")}},
                      {QStringLiteral("EnvironmentVariables"),
                       QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9292")},
                                   {QStringLiteral("MINE"), QStringLiteral("x")},
                                   {QStringLiteral("FLAG"), true}}}},
                     {{QStringLiteral("PORT"), QStringLiteral("9292")}, {QStringLiteral("MINE"), QStringLiteral("x")}},
                     {QStringLiteral("FLAG")}}));
