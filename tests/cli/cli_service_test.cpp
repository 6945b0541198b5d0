/*
 * Runs the service commands against a real `ServiceController` whose surroundings are fakes, among
 * them the service manager and the HTTP replies. A test first writes a launch agent so that the
 * service counts as installed, sets the fakes to one situation, and then runs a command to its end
 * with `runTask`. Two callbacks collect the lines for normal and error output, which are checked
 * together with the exit status. The fakes of the fixture are shared by the cases of a table, so a
 * case sets again what the one before may have changed.
 */
#include "cli/cli_service.h"

#include "service/job_notes.h"

#include "../service/service_fixture.h"

using namespace vandril;
using namespace vandril::test;

namespace {

class CliService : public ServiceFixture {};

// What one command printed, and how it ended (none: it never ended).
struct CommandRun {
    std::optional<int> status;
    QStringList out;
    QStringList err;
};

// The callbacks write into the local `run`, which is complete once `runTask` returns. `status`
// stays empty if the command never ended, so comparing it with an exit status fails instead of
// passing by chance.
CommandRun runCommand(app::CommandLine::Action action, service::ServiceController& controller)
{
    CommandRun run;
    app::CommandLine command;
    command.action = action;
    run.status = runTask(app::runServiceCommand(
        command, controller,
        {[&](const QString& line) { run.out.append(line); }, [&](const QString& line) { run.err.append(line); }}));
    return run;
}

TEST_F(CliService, StopFailsWhileOurServerStillAnswersOnItsPort)
{
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"));
    ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
    struct Case {
        const char* name;
        std::optional<platform::PortOwner> owner;
        int status;
        QStringList out;
        QStringList err;
    };
    const QString stopping = QStringLiteral("Stopping the Vandril service\u2026");
    // The cases differ only in who holds the port after the stop. An owner whose path is the
    // `server` installed above is taken for our server, so the command fails, names its pid and
    // does not say "Stopped". The progress line goes to the error output, which leaves only the
    // result in the normal one.
    const Case cases[] = {
        {"stopped and the port is free", std::nullopt, app::kExitSuccess, {QStringLiteral("Stopped")}, {stopping}},
        {"our server still answers", platform::PortOwner{QStringLiteral("vandril"), 5151, server}, app::kExitFailure, {},
         {stopping, QStringLiteral("The server is still running (pid 5151), started outside this session's "
                                   "service manager.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because a stop acts on this same fake.
        launchctl.loaded = launchctl.running = true;
        service::ServiceEnvironment env = environment();
        env.portOwner = [&](quint16) { return c.owner; };
        // The environment is moved in here, so the port's owner has to be set before this line.
        service::ServiceController controller(std::move(env));
        QStringList out;
        QStringList err;
        app::CommandLine command;
        command.action = app::CommandLine::Action::stop;
        const auto status = runTask(app::runServiceCommand(command, controller,
                                                           {[&](const QString& line) { out.append(line); },
                                                            [&](const QString& line) { err.append(line); }}));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(CliService, StatusAsksTheManagerOnceWhenTheServerAnswers)
{
    writeAgentWithPort(QStringLiteral("5151"));
    struct Case {
        const char* name;
        bool running;
        int silentRequests; // answered from the next one on; -1 never
        int status;
        QString runningLine;
        int lists;
    };
    // `lists` is how often the manager is asked for the job. One look is enough for a server that
    // answers at once and for one that never does; an answer that comes only after a silent
    // request costs a second look.
    const Case cases[] = {
        {"stopped", false, -1, app::kExitStopped, QStringLiteral("Running:    no"), 1},
        {"runs and answers", true, 0, app::kExitSuccess, QStringLiteral("Running:    yes"), 1},
        {"runs and never answers", true, -1, app::kExitNotResponding, QStringLiteral("Running:    yes, not responding"), 1},
        // The later answer is checked against the job once more.
        {"answers on the second request", true, 1, app::kExitSuccess, QStringLiteral("Running:    yes"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the count at the end covers this case alone.
        launchctl.calls.clear();
        launchctl.loaded = true;
        launchctl.running = c.running;
        int requests = 0;
        http.responder = [&](const QUrl&) -> std::optional<platform::HttpResponse> {
            // With `silentRequests` at 1, the first request compares 0 < 1 and gets no reply; the
            // second compares 1 < 1 and gets a 200. At 0 the first request is already answered. At
            // -1 the left side decides and the counter is not touched.
            if (c.silentRequests < 0 || requests++ < c.silentRequests)
                return std::nullopt;
            return platform::HttpResponse{200, "{}"};
        };
        service::ServiceController controller(environment());
        QStringList out;
        app::CommandLine command;
        command.action = app::CommandLine::Action::status;
        const auto status = runTask(app::runServiceCommand(command, controller,
                                                           {[&](const QString& line) { out.append(line); },
                                                            [](const QString&) {}},
                                                           QUrl(QStringLiteral("http://127.0.0.1:5151"))));
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(out.contains(c.runningLine)) << out.join(u'\n').toStdString();
        EXPECT_EQ(launchctl.count(QStringLiteral("list")), c.lists);
    }
}

// A frozen or restarting session bus: the command says so, by its own exit
// status, instead of guessing the server stopped.
TEST_F(CliService, CommandsSayWhenTheServiceManagerDoesNotAnswer)
{
    writeAgentWithPort(QStringLiteral("5151"));
    const QString noAnswer = QStringLiteral("The service manager does not answer.");
    struct Case {
        const char* name;
        app::CommandLine::Action action;
        QStringList outHas;
        QString errLast;
    };
    // The job is loaded and running in these cases and only the manager is silent, so `status` has
    // to print "unknown" and neither "yes" nor "no". An empty `errLast` means that the error
    // output is not checked.
    const Case cases[] = {
        {"status",
         app::CommandLine::Action::status,
         {QStringLiteral("Installed:  yes"), QStringLiteral("Running:    unknown"),
          QStringLiteral("Last error: ") + noAnswer, QStringLiteral("Manager:    fake (does not answer)")},
         {}},
        {"start", app::CommandLine::Action::start, {}, QStringLiteral("no answer")},
        {"stop", app::CommandLine::Action::stop, {}, noAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = std::make_shared<FakeServiceManager>();
        manager->loaded = manager->running = true;
        manager->answers = false;
        service::ServiceEnvironment env = environment();
        // Takes the place of the manager that `environment()` chose, so this has to come before
        // the controller is made.
        env.manager = manager;
        service::ServiceController controller(std::move(env));
        const auto [status, out, err] = runCommand(c.action, controller);
        EXPECT_EQ(status, app::kExitManagerNotAnswering);
        for (const QString& line : c.outHas)
            EXPECT_TRUE(out.contains(line)) << qPrintable(out.join(u'\n'));
        if (!c.errLast.isEmpty()) {
            // `constLast()` needs a list that is not empty, so the test has to stop here if
            // nothing was printed.
            ASSERT_FALSE(err.isEmpty());
            EXPECT_EQ(err.constLast(), c.errLast);
        }
    }
}

// A process that runs is not yet a server that answers: start and restart
// wait for the health check before they say "Running".
TEST_F(CliService, StartAndRestartWaitForTheServerToAnswer)
{
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"));
    ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
    struct Case {
        const char* name;
        app::CommandLine::Action action;
        bool answers;
        int status;
    };
    const Case cases[] = {
        {"start, answering", app::CommandLine::Action::start, true, app::kExitSuccess},
        {"start, never answering", app::CommandLine::Action::start, false, app::kExitNotResponding},
        {"restart, answering", app::CommandLine::Action::restart, true, app::kExitSuccess},
        {"restart, never answering", app::CommandLine::Action::restart, false, app::kExitNotResponding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A restart also begins without a loaded job here, so it has to bring one up and cannot
        // count on one that runs.
        launchctl.loaded = launchctl.running = false;
        // Only this reply differs between success and `kExitNotResponding`: the job itself is
        // started in the same way with or without an answer.
        http.responder = [&](const QUrl&) -> std::optional<platform::HttpResponse> {
            if (!c.answers)
                return std::nullopt;
            return platform::HttpResponse{200, "{}"};
        };
        service::ServiceController controller(environment());
        const auto [status, out, err] = runCommand(c.action, controller);
        EXPECT_EQ(status, c.status);
        // A restart says "Stopped" first.
        EXPECT_EQ(out.contains(QStringLiteral("Running on port 8080")), c.answers) << out.join(u'\n').toStdString();
        if (!c.answers) {
            EXPECT_TRUE(
                err.contains(QStringLiteral("The Vandril service runs but the server does not answer on port 8080.")))
                << err.join(u'\n').toStdString();
        }
    }
}

TEST_F(CliService, StatusShowsALastErrorThatIsStillTrue)
{
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"));
    ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
    // `home.write` takes a path inside the temporary home, while `ServicePaths` gives a full one,
    // so the home's part is removed first.
    const QString standardError =
        QDir(home.path()).relativeFilePath(service::ServicePaths(home.folders()).standardError);
    home.write(standardError, "Error: listen EADDRINUSE 127.0.0.1:8080\n");
    struct Case {
        const char* name;
        int lastExitStatus;
        QString lastError;
    };
    // The number is a wait status, with the exit code in the second byte and the signal in the low
    // bits: 3 << 8 is 768, which reads as exit status 3 without a signal, and a plain 9 reads as
    // signal 9. At 0 the last run ended well, so the line still in the log file is not shown as
    // its error.
    const Case cases[] = {
        {"a clean stop: the old line is from an earlier run", 0, QStringLiteral("none")},
        {"a crash: how it ended, and what it said", 3 << 8,
         QStringLiteral("The server exited with status 3: Error: listen EADDRINUSE 127.0.0.1:8080")},
        {"ended by a signal", 9,
         QStringLiteral("The server was ended by signal 9: Error: listen EADDRINUSE "
                        "127.0.0.1:8080")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers `list` itself and returns nothing for other commands. The text has no "PID"
        // entry, which is how launchctl lists a job that is loaded but not running, so the three
        // cases end with `kExitStopped`, the crash included.
        launchctl.answer = [&](const QStringList& args) -> std::optional<platform::ProcessResult> {
            // `value(0)` gives an empty string for an empty list, where indexing would be out of
            // range.
            if (args.value(0) != QLatin1String("list"))
                return std::nullopt;
            return platform::ProcessResult{
                QStringLiteral("{\n\t\"LastExitStatus\" = %1;\n\t\"Label\" = \"com.vandril.app\";\n};")
                    .arg(c.lastExitStatus),
                0};
        };
        service::ServiceController controller(environment());
        QStringList out;
        app::CommandLine command;
        command.action = app::CommandLine::Action::status;
        const auto status = runTask(app::runServiceCommand(
            command, controller, {[&](const QString& line) { out.append(line); }, [](const QString&) {}}));
        EXPECT_EQ(status, app::kExitStopped);
        EXPECT_TRUE(out.contains(QStringLiteral("Last error: ") + c.lastError)) << out.join(u'\n').toStdString();
    }
}

TEST_F(CliService, StatusSaysMaskedAndOverridden)
{
    const QString server = makeExecutable(QStringLiteral("App/Contents/Helpers/vandril"));
    ASSERT_TRUE(service::writeLaunchAgent(service::ServicePaths(home.folders()), server).ok());
    struct Case {
        const char* name;
        bool masked;
        QString overriddenBy;
        QStringList lines;
        QStringList absent;
    };
    // `lines` must be printed exactly as given. `absent` holds bare labels, compared with the
    // start of each printed line, so a label is noticed whatever text follows it.
    const Case cases[] = {
        {"masked",
         true,
         {},
         {QStringLiteral("Running:    no, masked"),
          QStringLiteral("Masked:     ") + service::maskedText(QStringLiteral("fake"))},
         {QStringLiteral("Overridden: ")}},
        {"overridden by a drop-in",
         false,
         QStringLiteral("drop-ins /u/x.conf"),
         {QStringLiteral("Overridden: ") + service::overriddenText(QStringLiteral("drop-ins /u/x.conf"))},
         {QStringLiteral("Masked:     ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = std::make_shared<FakeServiceManager>();
        manager->clock = &clock;
        manager->masked = c.masked;
        // A masked service is set up as neither loaded nor running; the overridden one runs
        // normally, and its extra line does not depend on a failure.
        manager->loaded = manager->running = !c.masked;
        manager->overriddenBy = c.overriddenBy;
        http.responder = [](const QUrl&) {
            return std::optional<platform::HttpResponse>(platform::HttpResponse{200, "{}"});
        };
        service::ServiceEnvironment env = environment();
        env.manager = manager;
        service::ServiceController controller(std::move(env));
        QStringList out;
        app::CommandLine command;
        command.action = app::CommandLine::Action::status;
        runTask(app::runServiceCommand(command, controller,
                                       {[&](const QString& line) { out.append(line); }, [](const QString&) {}}));
        for (const QString& line : c.lines)
            EXPECT_TRUE(out.contains(line)) << qPrintable(line) << "\n" << out.join(u'\n').toStdString();
        for (const QString& start : c.absent) {
            for (const QString& line : std::as_const(out))
                EXPECT_FALSE(line.startsWith(start)) << qPrintable(line);
        }
    }
}

} // namespace
