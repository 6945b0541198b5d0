/*
 * Drives a service controller through start, stop, install, set up, uninstall, port change, login
 * switch and restart after an update, against a fake launchctl, clock, logger and preferences. A
 * test scripts the fake's replies through its answer hook, runs one of the controller's tasks to
 * its end, then compares the controller's state with the commands sent, the pauses taken, the
 * lines logged and the LaunchAgent on disk. The fakes keep their records between calls, so tests
 * clear them before the step they want to count. Tables of cases share one body where only the
 * inputs and the expected outcome differ.
 */
#include "platform/detach.h"
#include "service_fixture.h"

#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using platform::ProcessResult;

namespace {

// Makes every write that would grow a file fail, as on a full disk, for as
// long as it lives; the process ignores the signal such writes raise.
class NoFileGrowth {
public:
    // Only the soft limit drops to zero. The hard limit stays as it was, because an unprivileged
    // process that lowers it cannot raise it again, and the destructor has to. The limit covers
    // the whole process, so keep the scope down to the call under test.
    NoFileGrowth()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // This comes before the limit is lowered: the default action of SIGXFSZ ends the process,
        // whereas with the signal ignored the write just fails with an error the code can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // The old handler returns only after the limit is back, so no write in between can raise
        // the signal with its default action in force.
        std::signal(SIGXFSZ, m_oldHandler);
    }
    Q_DISABLE_COPY_MOVE(NoFileGrowth)

private:
    // Holds both the soft and the hard limit, so that the destructor puts back exactly what was
    // there.
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Fixture for the tests below: a controller made afresh for each test, the path of the built-in
// server, and a count of announced installs.
class Lifecycle : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        controller = makeController();
        // Only the controller made here is connected. A test that replaces it with another
        // makeController() gets no further counts in installsAnnounced.
        QObject::connect(&controller->lifecycle(), &service::ServiceLifecycle::installed, controller.get(),
                         [this] { ++installsAnnounced; });
    }

    // Writes the LaunchAgent directly, without going through the controller's install, so nothing
    // is started, logged or announced by it. A failed ASSERT in here leaves only this helper; the
    // test that called it goes on.
    void installAgent() { ASSERT_TRUE(service::writeLaunchAgent(controller->paths(), server).ok()); }

    // As a member of the derived class it is destroyed before anything ServiceFixture itself
    // holds, so the controller goes before the fakes it works with.
    std::unique_ptr<service::ServiceController> controller;
    QString server;
    int installsAnnounced = 0;
};

// The text of launchctl is the error when there is one. Without text the message is made from the
// exit code, and code 0 gets an explanation of its own, since the command itself reported success.
TEST_F(Lifecycle, StartFailureMessages)
{
    struct Case {
        const char* name;
        std::optional<ProcessResult> bootstrap; // nullopt: the fake's own behaviour
        QString expectedError;
    };
    // Each row must set bootstrap, because the log check at the end of the loop reads its status
    // without asking whether there is one.
    const Case cases[] = {
        {"bootstrap error text every time", ProcessResult{kBootstrapError, 5}, kBootstrapError},
        {"bootstrap status without text", ProcessResult{QString(), 37}, QStringLiteral("launchctl exited with code 37")},
        {"loaded but never started", ProcessResult{QString(), 0},
         QStringLiteral("launchctl exited with code 0 (label loaded but the process never started)")},
    };
    installAgent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same controller serves all rows, so its last error is still that of the row before
        // and has to be replaced. The fake is reset before processStarts is set, as the reset
        // would wipe that too.
        launchctl = {};
        clock.pauses.clear();
        logger.errors.clear();
        launchctl.processStarts = false;
        launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
            if (args.first() == QLatin1String("bootstrap"))
                return c.bootstrap;
            // No value hands the call back to the fake's own behaviour, so only bootstrap is
            // scripted and enable and list answer as usual.
            return std::nullopt;
        };
        // The assertion holds although the start fails: it tells that the task ran to its end, not
        // that it succeeded. The outcome is read from the state.
        ASSERT_TRUE(runTask(controller->start()));
        EXPECT_EQ(controller->state().lastError, c.expectedError);
        EXPECT_FALSE(controller->state().running);
        EXPECT_FALSE(controller->state().working);
        // Twenty attempts have 19 gaps of 500 ms between them, and 40 pauses of 250 ms make two
        // looks at the job per attempt. Together that is 9.5 s + 10 s = 19.5 s, which passes only
        // on the fake clock.
        EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 20);
        EXPECT_EQ(clock.pauses.count(500ms), 19);
        EXPECT_EQ(clock.pauses.count(250ms), 40);
        // Twenty failed attempts leave one line in the error log, not one each.
        ASSERT_EQ(logger.errors.size(), 1);
        EXPECT_EQ(logger.errors.first(),
                  QStringLiteral("Service failed to start (code %1): %2").arg(c.bootstrap->status).arg(c.expectedError));
    }
}

// Status -1 means that the tool itself could not be run, so trying again cannot help. In the first
// half enable already meets it and no bootstrap is sent; in the second half enable works and
// bootstrap is the first to meet it.
TEST_F(Lifecycle, ToolThatCannotBeLaunchedEndsTheStartAtOnce)
{
    installAgent();
    const QString missing = QStringLiteral("Error launching /x: No such file or directory");
    launchctl.answer = [&](const QStringList&) -> std::optional<ProcessResult> { return ProcessResult{missing, -1}; };
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(controller->state().lastError, missing);
    EXPECT_FALSE(controller->state().running);
    EXPECT_FALSE(controller->state().working);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 0);
    EXPECT_TRUE(clock.pauses.isEmpty());

    // Found for enable but not afterwards: still no retries.
    launchctl.calls.clear();
    launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("enable"))
            return ProcessResult{};
        return ProcessResult{missing, -1};
    };
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(controller->state().lastError, missing);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_TRUE(clock.pauses.isEmpty());
}

TEST_F(Lifecycle, StartSucceedsAndTargetsAreExact)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_TRUE(controller->state().running);
    EXPECT_EQ(controller->state().lastError, QString());
    // The looks at the job (list) come between; the commands keep their order.
    QList<QStringList> commands;
    // value(0) gives an empty string for an empty call, where first() would not be allowed.
    for (const QStringList& call : std::as_const(launchctl.calls)) {
        if (call.value(0) != QLatin1String("list"))
            commands << call;
    }
    // An ASSERT, since at(0) and at(1) below need both entries. More commands may follow without
    // failing the test.
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands.at(0), (QStringList{QStringLiteral("enable"), QStringLiteral("gui/501/com.vandril.app")}));
    EXPECT_EQ(commands.at(1), (QStringList{QStringLiteral("bootstrap"), QStringLiteral("gui/501"), agentPath()}));
    EXPECT_EQ(launchctl.lastPath, QStringLiteral("/fake/launchctl"));
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Service bootstrapped on port 8080")});
}

// A running job does not spare the bootstrap: it is still sent once, and the looks at the job
// afterwards are what end the start.
TEST_F(Lifecycle, StartWhenAlreadyRunningTakesOneAttempt)
{
    installAgent();
    launchctl.loaded = launchctl.running = true;
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), 0);
    // One pause then one check ends the wait; the same process must still
    // be there a second later.
    EXPECT_EQ(clock.pauses, (QList<std::chrono::milliseconds>{250ms, 1000ms}));
    EXPECT_TRUE(controller->state().running);
}

// The bootout is sent without knowing of a loaded job, and the first look finds nothing left to
// wait for, hence no pause.
TEST_F(Lifecycle, StopWithNothingLoadedChecksOnce)
{
    ASSERT_TRUE(runTask(controller->stop()));
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    // One check in the loop, one in the final refresh.
    EXPECT_EQ(launchctl.count(QStringLiteral("list")), 2);
    EXPECT_TRUE(clock.pauses.isEmpty());
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Service stopped via bootout")});
    EXPECT_FALSE(controller->state().working);
}

// The scripted bootout reports success but leaves the fake's loaded and running untouched, so each
// look still finds the job. After 60 pauses the stop ends by itself, and the state must say that
// the job still runs.
TEST_F(Lifecycle, StopGivesUpAfterSixtyChecks)
{
    launchctl.loaded = launchctl.running = true;
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootout"))
            return ProcessResult{};
        return std::nullopt;
    };
    ASSERT_TRUE(runTask(controller->stop()));
    EXPECT_EQ(clock.pauses.size(), 60);
    EXPECT_TRUE(controller->state().running);
    EXPECT_FALSE(controller->state().working);
}

// The state's running speaks of this session's job, so it is false even in the last row; the
// server still on the port shows up only in the error.
TEST_F(Lifecycle, StopSaysSoWhileOurServerStillHoldsItsPort)
{
    installAgent();
    struct Case {
        const char* name;
        std::optional<platform::PortOwner> owner;
        QString error;
    };
    const Case cases[] = {
        {"port free", std::nullopt, {}},
        {"another program", platform::PortOwner{QStringLiteral("python3"), 77, QStringLiteral("/usr/bin/python3")}, {}},
        // Started by the service manager of another session, which this
        // session's bootout never reached.
        {"our own server", platform::PortOwner{QStringLiteral("vandril"), 5151, server},
         QStringLiteral("The server is still running (pid 5151), started outside this session's service manager.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment is moved into a controller, so each row builds its own. The portOwner
        // callback refers to the row by reference and the controller that holds it ends with the
        // iteration.
        service::ServiceEnvironment env = environment();
        env.portOwner = [&](quint16 port) {
            EXPECT_EQ(port, 8080);
            return c.owner;
        };
        service::ServiceController stopping(std::move(env));
        ASSERT_TRUE(runTask(stopping.stop()));
        EXPECT_FALSE(stopping.state().running);
        // A foreign program on the port is no failure of the stop, so its row expects an empty
        // error, just like a free port.
        EXPECT_EQ(stopping.state().lastError, c.error);
        EXPECT_FALSE(stopping.state().working);
    }
}

TEST_F(Lifecycle, WaitingForTheJobEndsWithTheController)
{
    launchctl.loaded = launchctl.running = true;
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootout"))
            return ProcessResult{};
        return std::nullopt;
    };
    // Held pauses stay pending until the clock is advanced, which freezes the stop inside its
    // waiting loop. For that reason it is detached: runTask would wait for an end that does not
    // come.
    clock.holdPauses = true;
    platform::detach(controller->stop());
    // Both conditions are needed. Once the bootout is out and a pause is held, the stop is known
    // to be waiting, and the count of looks taken next can no longer move by itself.
    ASSERT_TRUE(waitUntil([&] { return launchctl.count(QStringLiteral("bootout")) == 1 && clock.heldPauses() >= 1; }));
    const int looks = launchctl.count(QStringLiteral("list"));

    // Quitting mid-stop: the wait neither goes on asking the service manager
    // nor outlives the runner and clock it was given.
    controller.reset();
    EXPECT_EQ(clock.heldPauses(), 0);
    // Had anything of the wait survived, this would let its pauses run out and the event loop
    // would carry it to another look, which the count would show.
    clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(launchctl.count(QStringLiteral("list")), looks);
}

TEST_F(Lifecycle, InstallWritesStartsAndSaysSo)
{
    // Stands for an earlier uninstall by the user. Installing again has to write false over it,
    // otherwise the removal would still be on record.
    preferences.setValue(QStringLiteral("vandril.serviceRemovedByUser"), true);
    const auto result = runTask(controller->install(server));
    // There are two layers here: result says that the task finished, and ok() says that the
    // install worked.
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(controller->state().installed);
    EXPECT_TRUE(controller->state().running);
    EXPECT_FALSE(controller->state().working);
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceRemovedByUser")), QVariant(false));
    EXPECT_EQ(readAgent().value(QStringLiteral("ProgramArguments")).toList(), QVariantList{server});
    EXPECT_EQ(loginItem.registrations, 1);
    EXPECT_EQ(installsAnnounced, 1);
    EXPECT_TRUE(watcher.current);
    EXPECT_EQ(logger.infos.first(), QStringLiteral("Installing service: ") + server);
    // Recorded by the install itself, so that an install from the command line
    // is not taken for an update (and its healthy server restarted) at the
    // app's next launch.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), controller->bundle().version);
    launchctl.calls.clear();
    // A second controller over the same preferences and the same fake launchctl plays the next
    // launch. The temporary lives until the end of the full expression, so it outlasts the task
    // that runs in it.
    ASSERT_TRUE(runTask(makeController()->reconciliation().reconcileAtLaunch()));
    EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")) + launchctl.count(QStringLiteral("bootout")), 0);
}

// The failure comes back in two ways, as the returned result and as the last error in the state.
// It comes before launchctl is called at all, so no job is touched.
TEST_F(Lifecycle, InstallFailureIsReturnedAndChangesNothing)
{
    struct Case {
        const char* name;
        const char* blocked; // a file where a folder must go
    };
    const Case cases[] = {{"logs folder", ".local/state/Vandril"}, {"LaunchAgents folder", ".local/share/LaunchAgents"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(QString::fromUtf8(c.blocked), "in the way");
        const auto result = runTask(controller->install(server));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->ok());
        EXPECT_FALSE(controller->state().installed);
        EXPECT_FALSE(controller->state().working);
        // The reason reaches the user, whoever asked for the install.
        EXPECT_EQ(controller->state().lastError,
                  QStringLiteral("Cannot create folder %1: a file is in the way").arg(home.file(QString::fromUtf8(c.blocked))));
        EXPECT_TRUE(launchctl.calls.isEmpty());
        // Frees the path again, so that the next row meets only its own obstacle. The controller
        // is shared, and the second row must replace the first row's error.
        QFile::remove(home.file(QString::fromUtf8(c.blocked)));
    }
}

// A set up installs the built-in server. Without one it only says that an
// executable is needed: the application asks the user, and installs what
// the user picked, or nothing when the user cancels.
TEST_F(Lifecycle, SetUpInstallsTheBuiltInServerOrSaysOneIsNeeded)
{
    struct Case {
        const char* name;
        bool builtIn;
        std::optional<QString> picked; // what the application installs when asked
        int asked;
        std::optional<QString> program; // nullopt: nothing installed
    };
    const QString downloaded = makeExecutable(QStringLiteral("Downloads/vandril"));
    // The first row names a pick although nobody should be asked: a needless question would then
    // show in the count and could install the wrong program.
    const Case cases[] = {
        {"built-in server", true, downloaded, 0, server},
        {"none, the user cancels", false, std::nullopt, 1, std::nullopt},
        {"none, the user picks one", false, downloaded, 1, downloaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from nothing installed, with a fresh fake and a fresh controller.
        // Whether there is a built-in server is decided by the file at the server path, put in
        // place or removed before the controller is made.
        QFile::remove(agentPath());
        if (c.builtIn)
            makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        else
            QFile::remove(server);
        launchctl = {};
        controller = makeController();
        int asked = 0;
        QObject::connect(controller.get(), &service::ServiceController::serverExecutableNeeded, controller.get(), [&] {
            ++asked;
            if (!c.picked)
                return;
            // The coroutine takes its values as parameters, which are kept in its frame. Captures
            // would live in the lambda object, which is gone as soon as this slot returns, while
            // the install may still be suspended.
            auto install = [](service::ServiceController* installing, QString path) -> QCoro::Task<> {
                [[maybe_unused]] auto result = co_await installing->install(std::move(path));
            };
            platform::detach(install(controller.get(), *c.picked));
        });

        controller->setUp();
        if (c.program) {
            // installed alone is not enough, as the install also starts the job; working must be
            // over before the LaunchAgent and the state are compared.
            ASSERT_TRUE(waitUntil([&] { return controller->state().installed && !controller->state().working; }));
        }
        // In the row where the user cancels nothing is waited for, so the signal has to be emitted
        // before setUp() returns.
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(controller->state().installed, c.program.has_value());
        if (c.program) {
            EXPECT_EQ(readAgent().value(QStringLiteral("ProgramArguments")).toList(), QVariantList{*c.program});
        } else {
            EXPECT_TRUE(launchctl.calls.isEmpty());
        }
    }
}

TEST_F(Lifecycle, UninstallWhileStopped)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->install(server)));
    launchctl.running = false;
    // The job is still loaded but has no process. The refresh lets the controller learn this, so
    // that uninstall starts from a state that says not running.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    launchctl.calls.clear();
    ASSERT_TRUE(runTask(controller->uninstall()));
    // Not running is not unloaded: the job is booted out all the same.
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    EXPECT_FALSE(launchctl.loaded);
    EXPECT_FALSE(QFile::exists(agentPath()));
    EXPECT_FALSE(controller->state().installed);
    // The opposite of what install writes: the removal is recorded as the user's own wish.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceRemovedByUser")), QVariant(true));
    EXPECT_EQ(loginItem.unregistrations, 1);
    EXPECT_EQ(logger.infos.last(), QStringLiteral("Service uninstalled"));
}

// A loaded job keeps the definition it was bootstrapped with, so a new port in the file takes
// effect only after one bootout and one bootstrap. The port in the file is text, as launchd takes
// environment values as strings.
TEST_F(Lifecycle, ChangePort)
{
    // Without a LaunchAgent nothing happens.
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    EXPECT_TRUE(logger.infos.isEmpty());
    EXPECT_FALSE(QFile::exists(agentPath()));

    ASSERT_TRUE(runTask(controller->install(server)));
    ASSERT_TRUE(controller->state().running);
    // Drops the calls made by the install, whose own bootstrap would otherwise make the count
    // below two.
    launchctl.calls.clear();
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    EXPECT_EQ(readAgent().value(QStringLiteral("EnvironmentVariables")).toMap().value(QStringLiteral("PORT")),
              QStringLiteral("9001"));
    EXPECT_EQ(controller->state().port, 9001);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_TRUE(logger.infos.contains(QStringLiteral("Port changed to 9001")));
    EXPECT_TRUE(logger.infos.contains(QStringLiteral("Service bootstrapped on port 9001")));
    EXPECT_TRUE(controller->state().running);
}

TEST_F(Lifecycle, SetStartAtLoginEditsOnlyRunAtLoad)
{
    // Custom is a key the application has no use for. It must survive the edit, which means the
    // file is read, changed and written back rather than built anew.
    writeAgent({{QStringLiteral("RunAtLoad"), true}, {QStringLiteral("Custom"), QStringLiteral("x")}});
    controller = makeController();
    ASSERT_TRUE(runTask(controller->setStartAtLogin(false)));
    EXPECT_FALSE(controller->state().startAtLogin);
    EXPECT_EQ(readAgent().value(QStringLiteral("RunAtLoad")), QVariant(false));
    EXPECT_EQ(readAgent().value(QStringLiteral("Custom")), QStringLiteral("x"));
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Start at login set to false")});
    // Reads the state again, so the switch is shown to hold after a refresh and not just in
    // memory.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_FALSE(controller->state().startAtLogin);
}

// A failed edit must leave three things alone: the file, the state that mirrors it, and the log,
// which would otherwise report a change that did not happen.
TEST_F(Lifecycle, LaunchAgentEditsThatCannotBeWrittenSaySo)
{
    ASSERT_TRUE(runTask(controller->install(server)));
    logger.infos.clear();
    const QByteArray before = home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"));
    {
        // The inner block lifts the limit before the checks, and a failed ASSERT inside it still
        // runs the destructor, so later tests can write files again.
        const NoFileGrowth full;
        ASSERT_TRUE(runTask(controller->changePort(9001)));
    }
    // Only the beginning is compared, because the rest of the message is the system's reason.
    EXPECT_TRUE(controller->state().lastError.startsWith(QStringLiteral("Cannot write ") + agentPath()))
        << qPrintable(controller->state().lastError);
    EXPECT_EQ(controller->state().port, 8080);
    EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'|'));
    // The server runs on undisturbed, but the user must still see that the
    // new port was not taken: status refreshes keep the error.
    const QString portError = controller->state().lastError;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->state().running);
    EXPECT_EQ(controller->state().lastError, portError);

    {
        const NoFileGrowth full;
        ASSERT_TRUE(runTask(controller->setStartAtLogin(false)));
    }
    EXPECT_TRUE(controller->state().lastError.startsWith(QStringLiteral("Cannot write ") + agentPath()));
    EXPECT_TRUE(controller->state().startAtLogin) << "the switch shows what the file says";
    EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'|'));
    // Compared byte for byte after both failed edits: neither may leave a shortened or
    // half-written file.
    EXPECT_EQ(home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist")), before);

    // A LaunchAgent that is not a property list is reported too.
    home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), "garbage");
    ASSERT_TRUE(runTask(controller->changePort(9002)));
    EXPECT_EQ(controller->state().lastError, QStringLiteral("The LaunchAgent %1 could not be read.").arg(agentPath()));
    EXPECT_TRUE(logger.infos.isEmpty());
}

// What is done depends on the job and on RunAtLoad. A job that is not loaded, or is loaded but
// neither runs nor is meant to, is left alone; otherwise kickstart comes first, and a stop and
// start only when that fails.
TEST_F(Lifecycle, RestartAfterUpdate)
{
    struct Case {
        const char* name;
        bool loaded;
        bool running;
        bool runAtLoad;
        bool kickstartWorks;
        int kickstarts;
        int bootouts;
        const char* log;
    };
    const Case cases[] = {
        {"loaded, neither running nor RunAtLoad: refresh only", true, false, false, true, 0, 0, nullptr},
        {"not loaded: refresh only", false, false, true, true, 0, 0, nullptr},
        {"running: kickstart -k", true, true, true, true, 1, 0, "Service restarted after update"},
        {"loaded with RunAtLoad, kickstart fails: stop and start", true, false, true, false, 1, 1,
         "Service restarted after update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launchctl = {};
        logger.infos.clear();
        logger.errors.clear();
        writeAgent({{QStringLiteral("RunAtLoad"), c.runAtLoad}});
        controller = makeController();
        // Set after the controller is made, so the restart has to look at the job itself to tell
        // the rows apart.
        launchctl.loaded = c.loaded;
        launchctl.running = c.running;
        launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
            if (args.first() == QLatin1String("kickstart") && !c.kickstartWorks)
                return ProcessResult{QStringLiteral("kickstart failed"), 1};
            return std::nullopt;
        };
        ASSERT_TRUE(runTask(controller->lifecycle().restartAfterUpdate()));
        // In the last row the count stays at 1, so the start that follows the bootout sends no
        // second kickstart.
        EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), c.kickstarts);
        EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), c.bootouts);
        // Rows that restart may log other lines as well, such as those of the stop and the start.
        // Rows that only refresh must log nothing at all.
        if (c.log)
            EXPECT_TRUE(logger.infos.contains(QString::fromUtf8(c.log))) << logger.infos.join(u'|').toStdString();
        else
            EXPECT_TRUE(logger.infos.isEmpty() && logger.errors.isEmpty());
        EXPECT_FALSE(controller->state().working);
    }
}

// A unit folder that cannot be written (a read-only configuration folder)
// keeps the manager's login links as they were: the switch shows what still
// happens at login, and says why it did not change.
TEST_F(Lifecycle, StartAtLoginTheManagerCouldNotSaveIsNotShownAsSaved)
{
    ASSERT_TRUE(runTask(controller->install(server)));
    const QString refused = QStringLiteral("Enable failed: Read-only file system");
    // Both directions are tried. With wanted false, the switch is first turned off with success,
    // then enable is made to fail while turning it on, and the state and RunAtLoad must both still
    // say false. The second round does the same the other way round.
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        ASSERT_TRUE(runTask(controller->setStartAtLogin(wanted)));
        ASSERT_EQ(controller->state().startAtLogin, wanted);
        launchctl.answer = [&](const QStringList& arguments) -> std::optional<platform::ProcessResult> {
            if (arguments.value(0) == QLatin1String("enable"))
                return platform::ProcessResult{refused, 1};
            return std::nullopt;
        };
        ASSERT_TRUE(runTask(controller->setStartAtLogin(!wanted)));
        // Hands enable back to the fake, so that the refresh below and the first switch of the
        // next round are not refused.
        launchctl.answer = {};
        EXPECT_EQ(controller->state().startAtLogin, wanted);
        EXPECT_EQ(readAgent().value(QStringLiteral("RunAtLoad")), QVariant(wanted));
        EXPECT_TRUE(controller->state().lastError.contains(refused)) << qPrintable(controller->state().lastError);
        // The next refresh reads the same: nothing else was saved either.
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        EXPECT_EQ(controller->state().startAtLogin, wanted);
        EXPECT_TRUE(controller->state().lastError.contains(refused));
    }
}
