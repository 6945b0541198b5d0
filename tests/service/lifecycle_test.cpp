/*
 * Drives ServiceController through starting, stopping, installing, uninstalling, port changes,
 * health checks and the work done at launch, and checks what it leaves behind. The fixture's
 * launchctl, clock, logger, preferences and login item stand in for the system: a test sets their
 * state, runs a task to its end, then compares recorded calls, pauses, log lines and files. The
 * fixture objects outlive a single controller, so a test can build a second one over the same
 * state to act out the next launch. Tables that reuse the fixture reset what the previous row left
 * before they count anything.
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

// Matches what the failing bootstrap prints, so the tests can ask for this text, unchanged, in
// lastError().
const QString kBootstrapError = QStringLiteral("Bootstrap failed: 5: Input/output error");

// Makes every write that would grow a file fail, as on a full disk, for as
// long as it lives; the process ignores the signal such writes raise.
class NoFileGrowth {
public:
    // The signal is ignored before the limit drops. The other way round, a write between the two
    // steps could end the test process, which is what SIGXFSZ does by default.
    NoFileGrowth()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes to 0. The hard limit stays as saved, which is what lets an
        // unprivileged process raise the soft one again in the destructor.
        rlimit none = m_saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undoes the constructor in reverse: the limit is lifted while the signal is still ignored,
    // and only then does the old handler come back.
    ~NoFileGrowth()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would put the saved limit back when it died, while the first object still counted on
    // writes failing.
    Q_DISABLE_COPY_MOVE(NoFileGrowth)

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Gives each test a built-in server with build 42 and a controller whose picker and `installed`
// signal are counted. A test that assigns a new controller from makeController() loses both hooks,
// so the two counters then stand still.
class Lifecycle : public ServiceFixture {
protected:
    void SetUp() override
    {
        server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
        // The callback reads `picked` when it is called, not now, so a test can choose the file
        // after the controller exists.
        controller = makeController({[this] { ++pickerShown; return picked; }});
        // The controller is also the context object, so the connection ends with it.
        QObject::connect(controller.get(), &service::ServiceController::installed, controller.get(),
                         [this] { ++installsAnnounced; });
    }

    // Writes the property list only; nothing is loaded or started. A failed ASSERT returns from
    // this helper and not from the calling test, which runs on with the failure recorded.
    void installAgent() { ASSERT_TRUE(service::writeLaunchAgent(controller->paths(), server).ok()); }

    std::unique_ptr<service::ServiceController> controller;
    QString server;
    int installsAnnounced = 0;
    int pickerShown = 0;
    // Empty stands for a picker the user cancelled.
    std::optional<QString> picked;
};

// A start that keeps failing must try 20 times, then report one reason. Launchctl's own text is
// preferred; without text the exit code is spelled out, and code 0 gets a longer message because
// the bootstrap itself did not fail.
TEST_F(Lifecycle, StartFailureMessages)
{
    struct Case {
        const char* name;
        std::optional<ProcessResult> bootstrap; // nullopt: the fake's own behaviour
        QString expectedError;
    };
    const Case cases[] = {
        {"bootstrap error text every time", ProcessResult{kBootstrapError, 5}, kBootstrapError},
        {"bootstrap status without text", ProcessResult{QString(), 37}, QStringLiteral("launchctl exited with code 37")},
        {"loaded but never started", ProcessResult{QString(), 0},
         QStringLiteral("launchctl exited with code 0 (label loaded but the process never started)")},
    };
    installAgent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes first because it also clears `processStarts` and `answer`. It drops the
        // previous row's calls too, without which the count of 20 would grow from row to row.
        launchctl = {};
        clock.pauses.clear();
        logger.errors.clear();
        launchctl.processStarts = false;
        // Only bootstrap is scripted; enable, list and the rest keep the fake's behaviour. The
        // lambda holds `c` by reference, which is fine because each row installs a new one before
        // starting.
        launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
            if (args.first() == QLatin1String("bootstrap"))
                return c.bootstrap;
            return std::nullopt;
        };
        ASSERT_TRUE(runTask(controller->start()));
        EXPECT_EQ(controller->lastError(), c.expectedError);
        EXPECT_FALSE(controller->isRunning());
        EXPECT_FALSE(controller->isWorking());
        // Twenty attempts have nineteen gaps between them, hence 19 pauses of 500ms. The 40 short
        // pauses are the same in all three rows, so the exit code of bootstrap does not change how
        // long the start waits for a process.
        EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 20);
        EXPECT_EQ(clock.pauses.count(500ms), 19);
        EXPECT_EQ(clock.pauses.count(250ms), 40);
        // One log line for the whole start, not one for each attempt. It has to be an ASSERT,
        // since first() on an empty list is not allowed.
        ASSERT_EQ(logger.errors.size(), 1);
        EXPECT_EQ(logger.errors.first(),
                  QStringLiteral("Service failed to start (code %1): %2").arg(c.bootstrap->status).arg(c.expectedError));
    }
}

// A tool that cannot be launched, status -1, will not appear by waiting, so it is kept apart from
// a bootstrap that fails with a code of its own and is worth retrying.
TEST_F(Lifecycle, ToolThatCannotBeLaunchedEndsTheStartAtOnce)
{
    installAgent();
    const QString missing = QStringLiteral("Error launching /x: No such file or directory");
    // Every command fails this way, so the start already ends at enable and no bootstrap is sent.
    launchctl.answer = [&](const QStringList&) -> std::optional<ProcessResult> { return ProcessResult{missing, -1}; };
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(controller->lastError(), missing);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isWorking());
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 0);
    EXPECT_TRUE(clock.pauses.isEmpty());

    // Found for enable but not afterwards: still no retries.
    launchctl.calls.clear();
    // Here enable goes through and bootstrap is the first to fail. One bootstrap call and no pause
    // show that the check for a missing tool also covers the retry loop.
    launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("enable"))
            return ProcessResult{};
        return ProcessResult{missing, -1};
    };
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(controller->lastError(), missing);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_TRUE(clock.pauses.isEmpty());
}

TEST_F(Lifecycle, StartSucceedsAndTargetsAreExact)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->lastError(), QString());
    // The order counts as well as the text: enable takes the job's own target, gui/501 plus the
    // label, while bootstrap takes the bare domain and the path of the property list.
    EXPECT_EQ(launchctl.calls.at(0), (QStringList{QStringLiteral("enable"), QStringLiteral("gui/501/com.vandril.app")}));
    EXPECT_EQ(launchctl.calls.at(1), (QStringList{QStringLiteral("bootstrap"), QStringLiteral("gui/501"), agentPath()}));
    EXPECT_EQ(launchctl.lastPath, QStringLiteral("/fake/launchctl"));
    // The whole list is compared, so any further info line during a plain start would fail here.
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Service bootstrapped on port 8080")});
}

TEST_F(Lifecycle, StartWhenAlreadyRunningTakesOneAttempt)
{
    installAgent();
    // The job is up before the start is asked for, as when the app opens beside a running server.
    // No kickstart may follow, as that could replace the healthy process.
    launchctl.loaded = launchctl.running = true;
    ASSERT_TRUE(runTask(controller->start()));
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), 0);
    // One pause then one check ends the wait; the same process must still
    // be there a second later.
    EXPECT_EQ(clock.pauses, (QList<std::chrono::milliseconds>{250ms, 1000ms}));
    EXPECT_TRUE(controller->isRunning());
}

TEST_F(Lifecycle, StopWithNothingLoadedChecksOnce)
{
    // The stop sends bootout without first asking whether anything is loaded. The first check
    // afterwards already finds the job gone, so no pause is needed.
    ASSERT_TRUE(runTask(controller->stop()));
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    // One check in the loop, one in the final refresh.
    EXPECT_EQ(launchctl.count(QStringLiteral("list")), 2);
    EXPECT_TRUE(clock.pauses.isEmpty());
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Service stopped via bootout")});
    EXPECT_FALSE(controller->isWorking());
}

// A bootout that reports success proves nothing by itself. The stop keeps checking, gives up after
// 60 pauses, and must then show the job as running and release its working flag.
TEST_F(Lifecycle, StopGivesUpAfterSixtyChecks)
{
    launchctl.loaded = launchctl.running = true;
    // Swallows bootout so that the fake's job stays loaded and running; list still goes to the
    // fake and keeps reporting it.
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootout"))
            return ProcessResult{};
        return std::nullopt;
    };
    ASSERT_TRUE(runTask(controller->stop()));
    EXPECT_EQ(clock.pauses.size(), 60);
    EXPECT_TRUE(controller->isRunning());
    EXPECT_FALSE(controller->isWorking());
}

// After a stop, the owner of the port decides whether there is something to tell. Only the row
// whose owner is our server sets an error; a free port and python3 on the same port leave it
// empty.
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
        // A fresh environment for each row, because the controller takes it over by move. The
        // fixture's own controller plays no part here.
        service::ServiceEnvironment env = environment();
        env.portOwner = [&](quint16 port) {
            EXPECT_EQ(port, 8080);
            return c.owner;
        };
        service::ServiceController stopping(std::move(env));
        ASSERT_TRUE(runTask(stopping.stop()));
        // Holds in the third row too: the job is not loaded in this session, so running stays
        // false while the error names pid 5151.
        EXPECT_FALSE(stopping.isRunning());
        EXPECT_EQ(stopping.lastError(), c.error);
        EXPECT_FALSE(stopping.isWorking());
    }
}

// Destroying the controller during a stop must cancel the wait, since the pending task would
// otherwise go on using the runner and clock it was handed.
TEST_F(Lifecycle, WaitingForTheJobEndsWithTheController)
{
    launchctl.loaded = launchctl.running = true;
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootout"))
            return ProcessResult{};
        return std::nullopt;
    };
    // Pauses now stay pending until the clock is moved, which freezes the stop between two checks.
    clock.holdPauses = true;
    // Detached, because a stop that hangs on a held pause cannot be run to its end. The waitUntil
    // below then makes sure it got past bootout and into a pause.
    platform::detach(controller->stop());
    ASSERT_TRUE(waitUntil([&] { return launchctl.count(QStringLiteral("bootout")) == 1 && clock.heldPauses() >= 1; }));
    // Taken while the stop is frozen, so any later listing can only come from a wait that survived
    // the controller.
    const int looks = launchctl.count(QStringLiteral("list"));

    // Quitting mid-stop: the wait neither goes on asking the service manager
    // nor outlives the runner and clock it was given.
    controller.reset();
    EXPECT_EQ(clock.heldPauses(), 0);
    // A minute would release a pause that was still held, and processEvents lets its follow-up
    // run, so a leftover wait would show up as one more listing.
    clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(launchctl.count(QStringLiteral("list")), looks);
}

TEST_F(Lifecycle, InstallWritesStartsAndSaysSo)
{
    // Starts as true, as after an earlier removal, so the check below proves that installing
    // clears it.
    preferences.setValue(QStringLiteral("vandril.serviceRemovedByUser"), true);
    const auto result = runTask(controller->install(server));
    // The result is optional: the first half asks whether there is one at all, the second whether
    // the install worked.
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(controller->isPlistInstalled());
    EXPECT_TRUE(controller->isRunning());
    EXPECT_FALSE(controller->isWorking());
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
    // Forgets the install's own calls, so the sum below counts just what the second launch does. A
    // restart would go through kickstart or bootout, and neither may appear.
    launchctl.calls.clear();
    ASSERT_TRUE(runTask(makeController()->reconcileAtLaunch()));
    EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")) + launchctl.count(QStringLiteral("bootout")), 0);
}

// Puts a plain file where a folder is needed. The install must stop before it touches launchctl,
// leave no LaunchAgent, and give the same reason in lastError() as the user will read.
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
        EXPECT_FALSE(controller->isPlistInstalled());
        EXPECT_FALSE(controller->isWorking());
        // The reason reaches the user, whoever asked for the install.
        EXPECT_EQ(controller->lastError(),
                  QStringLiteral("Cannot create folder %1: a file is in the way").arg(home.file(QString::fromUtf8(c.blocked))));
        EXPECT_TRUE(launchctl.calls.isEmpty());
        // Clears the way again, so the next row fails on its own folder and not on this one.
        QFile::remove(home.file(QString::fromUtf8(c.blocked)));
    }
}

// Three rounds on one controller: built-in server present, then gone with the picker cancelled,
// then gone with a file picked. Each builds on the state the one before left.
TEST_F(Lifecycle, InstallFromPicker)
{
    // With a built-in server no picker is shown.
    controller->installFromPicker();
    // installFromPicker() gives nothing to wait on, so its effects are watched. The working flag
    // must drop as well, or the uninstall below could start in the middle of the install.
    ASSERT_TRUE(waitUntil([&] { return controller->isPlistInstalled() && !controller->isWorking(); }));
    EXPECT_EQ(pickerShown, 0);

    // Without one, a cancelled picker does nothing.
    ASSERT_TRUE(runTask(controller->uninstall()));
    // Without the built-in server the controller has to ask. The count is checked straight after
    // the call, so the picker has to be shown before installFromPicker() returns.
    QFile::remove(server);
    launchctl.calls.clear();
    controller->installFromPicker();
    EXPECT_EQ(pickerShown, 1);
    EXPECT_TRUE(launchctl.calls.isEmpty());
    EXPECT_FALSE(controller->isPlistInstalled());

    // Set only now, after the cancelled round. The picked file lies outside the app, and the
    // LaunchAgent must name exactly that path.
    picked = makeExecutable(QStringLiteral("Downloads/vandril"));
    controller->installFromPicker();
    ASSERT_TRUE(waitUntil([&] { return controller->isPlistInstalled() && !controller->isWorking(); }));
    EXPECT_EQ(readAgent().value(QStringLiteral("ProgramArguments")).toList(), QVariantList{*picked});
}

TEST_F(Lifecycle, UninstallWhileStopped)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->install(server)));
    // The process is gone but the job stays loaded. The refresh lets the controller see this, so
    // that uninstall starts out believing the server is stopped.
    launchctl.running = false;
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    launchctl.calls.clear();
    ASSERT_TRUE(runTask(controller->uninstall()));
    // Not running is not unloaded: the job is booted out all the same.
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    EXPECT_FALSE(launchctl.loaded);
    EXPECT_FALSE(QFile::exists(agentPath()));
    EXPECT_FALSE(controller->isPlistInstalled());
    // Kept as a preference so that later launches do not install the service again; the
    // reconciliation tests below cover that side.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceRemovedByUser")), QVariant(true));
    EXPECT_EQ(loginItem.unregistrations, 1);
    EXPECT_EQ(logger.infos.last(), QStringLiteral("Service uninstalled"));
}

TEST_F(Lifecycle, ChangePort)
{
    // Without a LaunchAgent nothing happens.
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    EXPECT_TRUE(logger.infos.isEmpty());
    EXPECT_FALSE(QFile::exists(agentPath()));

    ASSERT_TRUE(runTask(controller->install(server)));
    ASSERT_TRUE(controller->isRunning());
    launchctl.calls.clear();
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    EXPECT_EQ(readAgent().value(QStringLiteral("EnvironmentVariables")).toMap().value(QStringLiteral("PORT")),
              QStringLiteral("9001"));
    EXPECT_EQ(controller->state().port, 9001);
    // launchd takes a job's environment from the property list when the job is loaded. A kickstart
    // would therefore bring back the old port, and the job has to be booted out and bootstrapped
    // again.
    EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), 1);
    EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")), 1);
    EXPECT_TRUE(logger.infos.contains(QStringLiteral("Port changed to 9001")));
    EXPECT_TRUE(logger.infos.contains(QStringLiteral("Service bootstrapped on port 9001")));
    EXPECT_TRUE(controller->isRunning());
}

TEST_F(Lifecycle, SetStartAtLoginEditsOnlyRunAtLoad)
{
    // `Custom` is a key the controller knows nothing about; it must come through the rewrite
    // untouched.
    writeAgent({{QStringLiteral("RunAtLoad"), true}, {QStringLiteral("Custom"), QStringLiteral("x")}});
    // The file was written after the fixture's controller was built, and polls do not read it
    // again, so a new controller is needed to start from these values.
    controller = makeController();
    ASSERT_TRUE(runTask(controller->setStartAtLogin(false)));
    EXPECT_FALSE(controller->startAtLogin());
    EXPECT_EQ(readAgent().value(QStringLiteral("RunAtLoad")), QVariant(false));
    EXPECT_EQ(readAgent().value(QStringLiteral("Custom")), QStringLiteral("x"));
    EXPECT_EQ(logger.infos, QStringList{QStringLiteral("Start at login set to false")});
    // A refresh must not bring back the value from before the edit.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_FALSE(controller->startAtLogin());
}

// Covers the ways an edit can fail: the file cannot be written, for the port and for the login
// switch, or it cannot be parsed. In each case the error is shown, no success is logged, and the
// old settings stay in force.
TEST_F(Lifecycle, LaunchAgentEditsThatCannotBeWrittenSaySo)
{
    ASSERT_TRUE(runTask(controller->install(server)));
    logger.infos.clear();
    // Kept to compare byte for byte at the end; a write that emptied the file before failing would
    // show there.
    const QByteArray before = home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"));
    {
        // The inner block bounds the limit, so files can grow again as soon as the port change is
        // over.
        const NoFileGrowth full;
        ASSERT_TRUE(runTask(controller->changePort(9001)));
    }
    EXPECT_TRUE(controller->lastError().startsWith(QStringLiteral("Cannot write ") + agentPath()))
        << qPrintable(controller->lastError());
    EXPECT_EQ(controller->state().port, 8080);
    EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'|'));
    // The server runs on undisturbed, but the user must still see that the
    // new port was not taken: status refreshes keep the error.
    const QString portError = controller->lastError();
    // Two refreshes that see the same process are enough to clear the error of a failed start.
    // Three show that an edit's error is not cleared that way.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->lastError(), portError);

    {
        const NoFileGrowth full;
        ASSERT_TRUE(runTask(controller->setStartAtLogin(false)));
    }
    EXPECT_TRUE(controller->lastError().startsWith(QStringLiteral("Cannot write ") + agentPath()));
    EXPECT_TRUE(controller->startAtLogin()) << "the switch shows what the file says";
    EXPECT_TRUE(logger.infos.isEmpty()) << qPrintable(logger.infos.join(u'|'));
    EXPECT_EQ(home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist")), before);

    // A LaunchAgent that is not a property list is reported too.
    home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), "garbage");
    ASSERT_TRUE(runTask(controller->changePort(9002)));
    EXPECT_EQ(controller->lastError(), QStringLiteral("The LaunchAgent %1 could not be read.").arg(agentPath()));
    EXPECT_TRUE(logger.infos.isEmpty());
}

// The controller works from a kept copy of the LaunchAgent and reads the file again when the
// watcher reports a change. With n reads at the start, the count stays n over three polls, then
// becomes n + 1 and n + 2 with the two reported writes.
TEST_F(Lifecycle, TheLaunchAgentIsReadWhenItChangesNotAtEveryPoll)
{
    writeAgent({{QStringLiteral("RunAtLoad"), false},
                {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9001")}}}});
    controller = makeController();
    // Construction reads the file too, so later counts are taken relative to this one.
    const int readsAtStart = controller->launchAgent().reads();
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&announced](const service::ServiceState& state) { announced.append(state); });

    // An edit the watch has not reported yet is not seen by the poll, which
    // reads nothing.
    writeAgent({{QStringLiteral("RunAtLoad"), true},
                {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9002")}}}});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->launchAgent().reads(), readsAtStart);
    EXPECT_FALSE(controller->startAtLogin());
    EXPECT_EQ(controller->launchAgentPort(), 9001);
    const QString folder = controller->dataDirectory();

    // Reported: read once, and the port announced once.
    ASSERT_TRUE(watcher.current);
    // Drops what the polls announced, so the single entry expected next can only come from the
    // reported write.
    announced.clear();
    // The checks follow without waiting: firing the event has to read the file and announce the
    // new state before it returns.
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->launchAgent().reads(), readsAtStart + 1);
    EXPECT_EQ(controller->launchAgentPort(), 9002);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.value(0).port, 9002);
    EXPECT_EQ(announced.value(0).dataDirectory, folder);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->startAtLogin());

    // A write that changes neither the port nor the data folder is not
    // announced.
    announced.clear();
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->launchAgent().reads(), readsAtStart + 2);
    EXPECT_TRUE(announced.isEmpty());

    // A data folder moved by hand is announced in the state, the port kept.
    const QString moved = home.file(QStringLiteral("Elsewhere"));
    writeAgent({{QStringLiteral("RunAtLoad"), true},
                {QStringLiteral("EnvironmentVariables"),
                 QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9002")}, {QStringLiteral("DATA_DIR"), moved}}}});
    // `announced` was just found empty, so the one entry below belongs to this event. The port is
    // unchanged at 9002, and the folder alone is reason enough to announce.
    watcher.current->fire(platform::FileEvent::Write);
    EXPECT_EQ(controller->dataDirectory(), moved);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.value(0).dataDirectory, moved);
    EXPECT_EQ(announced.value(0).port, 9002);
}

TEST_F(Lifecycle, APortChangeReadsTheKeptLaunchAgentOnce)
{
    ASSERT_TRUE(runTask(controller->install(server)));
    QList<qint64> ports;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&ports, last = controller->launchAgentPort()](const service::ServiceState& state) mutable {
        if (state.port != last)
            ports.append(last = state.port);
    });
    const int before = controller->launchAgent().reads();
    ASSERT_TRUE(runTask(controller->changePort(9001)));
    // The edit reads the file it rewrites; the kept copy is read once after.
    EXPECT_EQ(controller->launchAgent().reads() - before, 1);
    EXPECT_EQ(ports, QList<qint64>{9001});
    EXPECT_EQ(controller->launchAgentPort(), 9001);
}

// Decides between leaving the job alone, kickstart, and a full stop and start. The job is
// restarted only if it is loaded and either running or set to RunAtLoad; a server the user stopped
// is not woken by an update.
TEST_F(Lifecycle, RestartAfterUpdate)
{
    struct Case {
        const char* name;
        bool loaded;
        bool running;
        bool runAtLoad;
        // When false, kickstart answers with code 1, which forces the fallback through bootout.
        bool kickstartWorks;
        int kickstarts;
        int bootouts;
        // A null pointer means that the row must log nothing, neither info nor error.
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
        // Built anew for each row, so that the RunAtLoad value just written is the one it holds.
        controller = makeController();
        launchctl.loaded = c.loaded;
        launchctl.running = c.running;
        launchctl.answer = [&](const QStringList& args) -> std::optional<ProcessResult> {
            if (args.first() == QLatin1String("kickstart") && !c.kickstartWorks)
                return ProcessResult{QStringLiteral("kickstart failed"), 1};
            return std::nullopt;
        };
        ASSERT_TRUE(runTask(controller->restartAfterUpdate()));
        EXPECT_EQ(launchctl.count(QStringLiteral("kickstart")), c.kickstarts);
        EXPECT_EQ(launchctl.count(QStringLiteral("bootout")), c.bootouts);
        // Looks for the line instead of comparing the list, because the fallback's stop and start
        // log lines of their own. Both ways of restarting end in the same message.
        if (c.log)
            EXPECT_TRUE(logger.infos.contains(QString::fromUtf8(c.log))) << logger.infos.join(u'|').toStdString();
        else
            EXPECT_TRUE(logger.infos.isEmpty() && logger.errors.isEmpty());
        EXPECT_FALSE(controller->isWorking());
    }
}

TEST_F(Lifecycle, RefreshClearsStaleErrorOnlyWhenIdle)
{
    installAgent();
    ASSERT_TRUE(runTask(controller->start()));
    launchctl.processStarts = false;
    // Bootstrap fails with code 5, and the listing says loaded without a PID, so the controller
    // sees a job that has no process.
    launchctl.answer = [](const QStringList& args) -> std::optional<ProcessResult> {
        if (args.first() == QLatin1String("bootstrap"))
            return ProcessResult{kBootstrapError, 5};
        if (args.first() == QLatin1String("list"))
            return ProcessResult{QStringLiteral("{}"), 0};
        return std::nullopt;
    };
    ASSERT_TRUE(runTask(controller->start()));
    ASSERT_EQ(controller->lastError(), kBootstrapError);

    // Hands every command back to the fake, which now reports a running process: the server
    // recovered without the controller's help.
    launchctl.answer = nullptr;
    launchctl.running = true;
    // Connected only now, after the failed start, so the list holds nothing but what the refreshes
    // announce.
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) { announced.append(state); });
    // The same process at two refreshes: one sighting may be a crash loop
    // caught between two crashes.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->lastError(), kBootstrapError);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_EQ(controller->lastError(), QString());
    // Each change announced once: running, then the cleared error; a refresh
    // that finds nothing new announces nothing.
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    // The first refresh gives running with the old error, the second running without it, and the
    // third gives nothing: two entries.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_TRUE(announced.at(0).running);
    EXPECT_EQ(announced.at(0).lastError, kBootstrapError);
    EXPECT_TRUE(announced.at(1).lastError.isEmpty());
}

TEST_F(Lifecycle, WaitForHealth)
{
    writeAgentWithPort(QStringLiteral("9123"));
    controller = makeController();
    // A limit of 0 ends before the first request, so the answer is false even if a server were up.
    EXPECT_EQ(runTask(controller->waitForHealth(0)), false);
    EXPECT_TRUE(http.requests.isEmpty());

    // Any HTTP answer will do, even a 503, as long as the job is running: the question is whether
    // the server listens, not whether it is content.
    http.responder = [](const QUrl&) { return std::optional<platform::HttpResponse>({503, {}}); };
    launchctl.loaded = launchctl.running = true;
    EXPECT_EQ(runTask(controller->waitForHealth(5)), true);
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_EQ(http.requests.first(), QUrl(QStringLiteral("http://127.0.0.1:9123/api/v1/health")));

    // Another program answering on the port while our job is down is not our
    // server, and waiting longer would not make it one.
    launchctl.running = false;
    EXPECT_EQ(runTask(controller->waitForHealth(5)), false);
    // One request more than before, so the wait ended at the first answer instead of running to
    // its limit of 5.
    EXPECT_EQ(http.requests.size(), 2);

    http.responder = nullptr;
    // Nothing is set to answer now. The short limit still leaves room for one try and the 500ms
    // pause after it.
    EXPECT_EQ(runTask(controller->waitForHealth(0.05)), false);
    EXPECT_GE(clock.pauses.count(500ms), 1);
}

// A server that hangs (SIGSTOP) still runs as far as the service manager
// knows; the poll's health checks tell. Each row is one poll.
TEST_F(Lifecycle, AServerThatStopsAnsweringIsNotResponding)
{
    // The rows are steps of one story and share a controller, so their order matters and none can
    // be run alone.
    struct Poll {
        const char* name;
        bool running;
        bool answers;
        bool responding; // afterwards
    };
    // Two misses in a row make a hang. Counting misses row by row gives 0, 1, 2, 3, 0, 1, 2; the
    // stop then clears the count, and the last row is at 1, which still passes as responding.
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
    // Reads `answers` at each request, so the loop steers it by setting the variable.
    http.responder = [&](const QUrl&) {
        return answers ? std::optional<platform::HttpResponse>({200, {}}) : std::nullopt;
    };
    QList<bool> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) {
                         // Keeps flips only. While the list is empty the index is -1 and value()
                         // falls back to true, the state a controller starts in, so a first
                         // announcement of true adds nothing.
                         if (state.responding != announced.value(announced.size() - 1, true))
                             announced.append(state.responding);
                     });
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.name);
        launchctl.loaded = launchctl.running = p.running;
        answers = p.answers;
        // The refresh goes first, so that the probe judges by this row's `running` and not by the
        // one before.
        ASSERT_TRUE(runTask(controller->refreshStatus()));
        ASSERT_TRUE(runTask(controller->probeHealth()));
        EXPECT_EQ(controller->isResponding(), p.responding);
    }
    // Announced on each change only.
    EXPECT_EQ(announced, (QList<bool>{false, true, false, true}));
}

// Has no ready-made controller, because what matters is the state it finds. Files and preferences
// are set up first; a controller built with environment(true) then runs its launch sequence
// without being asked, while makeController() leaves the call to the test.
class Reconciliation : public ServiceFixture {};

TEST_F(Reconciliation, FreshMachineInstallsAndRecordsTheBuild)
{
    makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    auto controller = std::make_unique<service::ServiceController>(environment(true));
    int installs = 0;
    // Signals are connected after construction, so the test relies on the launch sequence not
    // finishing inside the constructor.
    QObject::connect(controller.get(), &service::ServiceController::installed, controller.get(), [&] { ++installs; });
    bool finished = false;
    // Optional, so that a signal that did not come is told apart from one that said false.
    std::optional<bool> marker;
    QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                     [&](bool m) { finished = true; marker = m; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(marker, false);
    EXPECT_TRUE(controller->isPlistInstalled());
    EXPECT_TRUE(controller->isRunning());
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
        ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
        if (c.marker)
            home.write(QStringLiteral(".local/share/Vandril/updates/service-restart-pending"), "");
        // The recorded build equals the built-in server's 42, so no new version gives cause for a
        // restart. The kickstart in the first row is then due to the marker alone.
        preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
        // Set in both rows; with a marker the restart must clear it, which is checked at the end
        // of the loop.
        preferences.setValue(QStringLiteral("vandril.serviceRemovedByUser"), true);
        launchctl.calls.clear();
        launchctl.loaded = launchctl.running = true;

        std::optional<bool> finished;
        auto controller = std::make_unique<service::ServiceController>(environment(true));
        QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                         [&](bool restartMarker) { finished = restartMarker; });
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        // Lets anything still queued run, so a late kickstart would be counted too.
        QCoreApplication::processEvents();
        EXPECT_EQ(*finished, c.marker);
        // The marker is used up by the launch that acts on it; left in place, it would restart the
        // server at each launch after.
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
    // Each row stands one step further into the install. None has the build recorded, which is
    // what the launch has left to do even when the job already runs.
    const Case cases[] = {
        {"killed after writing the LaunchAgent", false, false},
        {"killed after registering the login item", true, false},
        {"killed after the job was loaded", true, true},
    };
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the build recorded by the previous row, without which this launch would look like
        // one after a finished install.
        preferences.m_values.clear();
        launchctl.calls.clear();
        ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
        loginItem.registered = c.loginItem;
        launchctl.loaded = launchctl.running = c.loaded;

        auto controller = makeController();
        ASSERT_TRUE(runTask(controller->reconcileAtLaunch()));
        EXPECT_TRUE(controller->isRunning());
        EXPECT_TRUE(launchctl.loaded);
        EXPECT_TRUE(loginItem.registered);
        EXPECT_TRUE(controller->lastError().isEmpty()) << qPrintable(controller->lastError());
        EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));

        // Finished for good: the launch after that changes nothing.
        launchctl.calls.clear();
        // A second controller over the same files and preferences plays the following launch. It
        // may neither load the job again nor restart it.
        auto next = makeController();
        ASSERT_TRUE(runTask(next->reconcileAtLaunch()));
        EXPECT_EQ(launchctl.count(QStringLiteral("bootstrap")) + launchctl.count(QStringLiteral("kickstart")), 0);
        EXPECT_TRUE(next->isRunning());
    }
}

TEST_F(Reconciliation, RemovedByUserIsRespected)
{
    makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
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
    // The build is recorded although nothing was installed, so the launch counts as dealt with.
    EXPECT_EQ(preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("42"));
}

TEST_F(Reconciliation, OlderSystemWideServerMovesToTheBuiltInOne)
{
    // Build 101 in the app against 100 in the system folder: the LaunchAgent points at the older
    // one and must end up naming the newer. The recorded 42 matches neither.
    const QString bundled = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 101);
    const QString system = makeExecutable(QStringLiteral("SystemLibrary/Vandril/vandril"), 100);
    writeAgent({{QStringLiteral("ProgramArguments"), QVariantList{system}}, {QStringLiteral("RunAtLoad"), true}});
    preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    launchctl.loaded = launchctl.running = true;
    auto controller = makeController();
    ASSERT_TRUE(runTask(controller->reconcileAtLaunch()));
    EXPECT_EQ(readAgent().value(QStringLiteral("ProgramArguments")).toList(), QVariantList{bundled});
}

// LaunchAgents the service manager cannot run, found at launch: each is
// rewritten for the built-in server, keeping every value that can be text.
struct HostileAgent {
    const char* name;
    QByteArray bytes;                  // used when `dictionary` is empty
    QVariantMap dictionary;
    QVariantMap expectedEnvironment;   // beyond NODE_ENV and the default DATA_DIR
    // Names of the environment values that must be reported as lost, in the order the log line
    // lists them.
    QStringList dropped;
};

// Runs the one test body below once for each HostileAgent.
class HostileAgentAtLaunch : public ServiceFixture, public testing::WithParamInterface<HostileAgent> {};

TEST_P(HostileAgentAtLaunch, IsRepairedKeepingWhatItCan)
{
    const HostileAgent& c = GetParam();
    const QString bundled = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"), 42);
    // An empty dictionary selects the raw bytes, which is how a row can write a file that is no
    // property list at all.
    if (c.dictionary.isEmpty())
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), c.bytes);
    else
        writeAgent(c.dictionary);
    // The same build as the built-in server, so the rewrite has to come from the state of the
    // LaunchAgent and not from an update.
    preferences.setValue(QStringLiteral("vandril.serviceBuild"), QStringLiteral("42"));
    auto controller = makeController();
    ASSERT_TRUE(runTask(controller->reconcileAtLaunch()));

    const QVariantMap agent = readAgent();
    EXPECT_EQ(agent.value(QStringLiteral("ProgramArguments")).toList(), QVariantList{bundled})
        << qPrintable(logger.errors.join(u'|') + logger.infos.join(u'|') + controller->lastError());
    // NODE_ENV and DATA_DIR are taken out before comparing, so a row lists only what is special to
    // it. DATA_DIR stays in if the row names it.
    QVariantMap environment = agent.value(QStringLiteral("EnvironmentVariables")).toMap();
    EXPECT_EQ(environment.take(QStringLiteral("NODE_ENV")), QVariant(QStringLiteral("production")));
    if (!c.expectedEnvironment.contains(QStringLiteral("DATA_DIR")))
        environment.remove(QStringLiteral("DATA_DIR"));
    // Fills in the default port. The garbage row, which expects nothing, becomes PORT 8080, while
    // a row with 9191 keeps its own.
    QVariantMap expected = c.expectedEnvironment;
    if (!expected.contains(QStringLiteral("PORT")))
        expected.insert(QStringLiteral("PORT"), QStringLiteral("8080"));
    EXPECT_EQ(environment, expected);
    // Reads the repaired file back with the service's own reader, on top of the key by key checks
    // above.
    EXPECT_TRUE(service::readLaunchAgent(agentPath()).value_or(service::LaunchAgent{}).isUsable());
    EXPECT_TRUE(controller->isRunning());
    if (c.dropped.isEmpty())
        EXPECT_TRUE(logger.errors.isEmpty()) << qPrintable(logger.errors.join(u'|'));
    else
        EXPECT_TRUE(logger.errors.contains(QStringLiteral("LaunchAgent values dropped, not text: ") + c.dropped.join(QStringLiteral(", "))))
            << qPrintable(logger.errors.join(u'|'));
}

// A program that exists, so the rows using it are not about a missing server, unlike the one that
// names /gone/vandril.
const QString kInstalledServer = QStringLiteral("/bin/sh");

// The first two rows use bytes, the others a dictionary. The integer 9090 comes back as the text
// "9090", whereas the boolean FLAG is dropped and named in the log; PORT and MINE beside it
// survive.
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
