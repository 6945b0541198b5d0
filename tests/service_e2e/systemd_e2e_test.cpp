#include "systemd_e2e_fixture.h"

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST_F(SystemdEndToEnd, InstallStopStartCrashLoginAndRemove)
{
    // A LaunchAgent naming a free port; the install keeps it.
    const quint16 port = freePort();
    const service::ServicePaths paths(platform::Folders::forHome(home));
    ASSERT_NO_FATAL_FAILURE(writeAgentNaming(port));
    makeController();
    const auto installed = runTask(controller->install(server), 60s);
    ASSERT_TRUE(installed.has_value());
    ASSERT_TRUE(installed->ok()) << qPrintable(installed->error().message);
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"enabled"_s);
    EXPECT_TRUE(QFile::exists(paths.home + u"/.config/systemd/user/com.vandril.app.service"_s));
    EXPECT_TRUE(unitServesOn(port)) << qPrintable(property(u"Environment"_s));
    // The supervisor's login entry belongs to the other manager.
    EXPECT_FALSE(QFile::exists(paths.home + u"/.config/autostart/vandril-launchd.desktop"_s));
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false)) << "the server does not answer";

    // Stopped and started by the system's tool: the controller follows from
    // the manager's signals alone, with no poll running.
    QElapsedTimer followed;
    systemctl({u"stop"_s, u"com.vandril.app"_s});
    followed.start();
    ASSERT_TRUE(waitUntil([&] { return !controller->state().running; }, 5s));
    EXPECT_LT(followed.elapsed(), 500) << "the controller did not follow the stop at once";
    systemctl({u"start"_s, u"com.vandril.app"_s});
    followed.start();
    ASSERT_TRUE(waitUntil([&] { return controller->state().running; }, 5s));
    EXPECT_LT(followed.elapsed(), 500) << "the controller did not follow the start at once";

    // And by the app, which hears of the end of each job at once rather
    // than waiting out its time-out.
    QElapsedTimer operation;
    operation.start();
    ASSERT_TRUE(runTask(controller->stop(), 60s));
    EXPECT_LT(operation.elapsed(), 5000) << "the stop waited for the job's end in vain";
    EXPECT_FALSE(controller->state().running);
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"inactive"_s);
    operation.start();
    ASSERT_TRUE(runTask(controller->start(), 60s));
    // A start watches the new process for a second before calling it running.
    EXPECT_LT(operation.elapsed(), 5000) << "the start waited for the job's end in vain";
    qInfo("click to running under systemd: %lld ms", static_cast<long long>(operation.elapsed()));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);

    // What the diagnostics report shows of the unit.
    const auto described = runTask(controller->serviceManager()->describe(), 30s);
    ASSERT_TRUE(described.has_value());
    EXPECT_TRUE(described->text.contains(u"Active: active (running)"_s)) << qPrintable(described->text);
    EXPECT_TRUE(described->text.contains(u"; enabled)"_s)) << qPrintable(described->text);

    // A crash: systemd restarts the server after its throttle.
    const qint64 crashed = mainPid();
    ASSERT_GT(crashed, 0);
    ::kill(static_cast<pid_t>(crashed), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !controller->state().running; }, 5s));
    QElapsedTimer restart;
    restart.start();
    // Whether systemd or the controller fell short, should this fail.
    const auto unitNow = [&] {
        QStringList seen;
        for (const QString& name : {u"ActiveState"_s, u"SubState"_s, u"NRestarts"_s, u"MainPID"_s, u"Result"_s})
            seen << name + u'=' + property(name);
        return seen.join(u", "_s);
    };
    ASSERT_TRUE(waitUntil([&] { return controller->state().running; }, 30s))
        << "not restarted after a crash, or not followed; systemd has " << qPrintable(unitNow());
    EXPECT_GT(restart.elapsed(), 8000) << "restarted before the throttle";
    EXPECT_NE(mainPid(), crashed);
    EXPECT_EQ(property(u"NRestarts"_s), u"1"_s);

    // Start at login is the unit's enablement.
    ASSERT_TRUE(runTask(controller->setStartAtLogin(false), 30s));
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"disabled"_s);
    ASSERT_TRUE(runTask(controller->setStartAtLogin(true), 30s));
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"enabled"_s);

    // The status line names the manager.
    EXPECT_EQ(controller->serviceManager()->name(), u"systemd"_s);

    // Removal leaves no unit, no job and a free port.
    ASSERT_TRUE(runTask(controller->uninstall(), 60s));
    EXPECT_FALSE(controller->state().running);
    EXPECT_FALSE(QFile::exists(paths.home + u"/.config/systemd/user/com.vandril.app.service"_s));
    EXPECT_FALSE(QFile::exists(paths.home + u"/.config/systemd/user/default.target.wants/com.vandril.app.service"_s));
    EXPECT_EQ(property(u"LoadState"_s), u"not-found"_s);
    EXPECT_NE(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
    QTcpServer reuse;
    EXPECT_TRUE(waitUntil([&] { return reuse.listen(QHostAddress::LocalHost, port); }, 10s)) << "the port is still held";
}

// A home whose server runs under one manager while the app now uses the
// other is moved at launch, both ways, with one server at a time and the
// LaunchAgent kept.
TEST_F(SystemdEndToEnd, LaunchMovesTheServerBetweenManagers)
{
    const QString stateDir = home + u"/launchd-state"_s;
    ASSERT_TRUE(QDir().mkpath(stateDir));
    // The supervisor keeps its state only in a folder of the user's own.
    ASSERT_TRUE(QFile::setPermissions(stateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("VANDRIL_LAUNCHD_STATE_DIR", stateDir.toUtf8());
    const QString launchctl = platform::ToolPaths::forBundle(bundle).launchctl;
    const auto supervised = [&] {
        return QProcess::execute(launchctl, {u"list"_s, u"com.vandril.app"_s}) == 0;
    };
    const quint16 port = freePort();
    const service::ServicePaths paths(platform::Folders::forHome(home));
    ASSERT_NO_FATAL_FAILURE(writeAgentNaming(port));

    // Installed under our supervisor.
    makeController(launchctlManager());
    ASSERT_TRUE(runTask(controller->install(server), 60s).value_or(Result<void>(Error{})).ok());
    ASSERT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    ASSERT_TRUE(supervised());
    ASSERT_TRUE(QFile::exists(paths.supervisorLoginEntry));
    QFile agentFile(paths.launchAgentFile);
    ASSERT_TRUE(agentFile.open(QIODevice::ReadOnly));
    const QByteArray agent = agentFile.readAll();
    agentFile.close();

    // The app now runs under systemd.
    makeController(systemdManager(), launchctlManager());
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"enabled"_s);
    EXPECT_FALSE(supervised()) << "two managers run the job";
    EXPECT_FALSE(QFile::exists(paths.supervisorLoginEntry)) << "the supervisor would load it again at login";
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));
    ASSERT_TRUE(agentFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(agentFile.readAll(), agent);
    agentFile.close();

    // And back to our supervisor.
    makeController(launchctlManager(), systemdManager());
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_TRUE(supervised());
    EXPECT_EQ(property(u"LoadState"_s), u"not-found"_s);
    EXPECT_NE(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));
    ASSERT_TRUE(agentFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(agentFile.readAll(), agent);
    agentFile.close();

    ASSERT_TRUE(runTask(controller->uninstall(), 60s));
    EXPECT_FALSE(supervised());
}

// The rest of a user's story: a port change, a LaunchAgent edited by hand or
// saved in the binary format, and the restart after an update, each ending
// with the server answering where the LaunchAgent says.
TEST_F(SystemdEndToEnd, PortChangeEditedAgentsAndUpdateRestart)
{
    const service::ServicePaths paths(platform::Folders::forHome(home));
    const quint16 port = freePort();
    ASSERT_NO_FATAL_FAILURE(writeAgentNaming(port));
    makeController();
    ASSERT_TRUE(runTask(controller->install(server), 60s).value_or(Result<void>(Error{})).ok());
    ASSERT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);

    // The panel's port field: the unit is rendered again and restarted.
    const quint16 moved = freePort();
    ASSERT_TRUE(runTask(controller->changePort(moved), 60s));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_TRUE(unitServesOn(moved)) << qPrintable(property(u"Environment"_s));
    EXPECT_EQ(controller->state().port, moved);
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));

    // Edited by hand while the app was away: a program that is gone and
    // another port. The next launch puts the built-in server back on it.
    ASSERT_TRUE(runTask(controller->stop(), 60s));
    const quint16 edited = freePort();
    {
        QFile agent(paths.launchAgentFile);
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly | QIODevice::Truncate));
        agent.write(platform::writeXmlPropertyList(QVariantMap
                        {{u"Label"_s, u"com.vandril.app"_s},
                         {u"ProgramArguments"_s, QVariantList{QString(home + u"/gone/vandril"_s)}},
                         {u"RunAtLoad"_s, true},
                         {u"EnvironmentVariables"_s, QVariantMap{{u"PORT"_s, QString::number(edited)}}}})
                        .value());
    }
    makeController();
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(service::launchAgentProgramArguments(paths.launchAgentFile), QStringList{server});
    EXPECT_TRUE(unitServesOn(edited)) << qPrintable(property(u"Environment"_s));
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));

    // Saved in the binary format by a property-list editor, with yet another
    // port: the next start runs the server on it.
    const QString plistutil = QStandardPaths::findExecutable(u"plistutil"_s);
    if (!plistutil.isEmpty()) {
        ASSERT_TRUE(runTask(controller->stop(), 60s));
        const quint16 binaryPort = freePort();
        const QString xml = home + u"/agent.xml"_s;
        const QString binary = home + u"/agent.bin"_s;
        {
            QFile agent(xml);
            ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
            agent.write(platform::writeXmlPropertyList(QVariantMap
                            {{u"Label"_s, u"com.vandril.app"_s},
                             {u"ProgramArguments"_s, QVariantList{server}},
                             {u"RunAtLoad"_s, true},
                             {u"EnvironmentVariables"_s, QVariantMap{{u"PORT"_s, QString::number(binaryPort)}}}})
                            .value());
        }
        ASSERT_EQ(QProcess::execute(plistutil, {u"-i"_s, xml, u"-o"_s, binary, u"-f"_s, u"bin"_s}), 0);
        QFile::remove(paths.launchAgentFile);
        ASSERT_TRUE(QFile::rename(binary, paths.launchAgentFile));
        makeController();
        ASSERT_TRUE(runTask(controller->start(), 60s));
        EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
        EXPECT_TRUE(unitServesOn(binaryPort)) << qPrintable(property(u"Environment"_s));
        EXPECT_EQ(controller->state().port, binaryPort);
        EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));
    }

    // The first launch of a newer build restarts the server it left running.
    const qint64 before = mainPid();
    ASSERT_GT(before, 0);
    system.preferences.setValue(u"vandril.serviceBuild"_s, u"0"_s);
    makeController();
    ASSERT_TRUE(runTask(controller->reconciliation().reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_NE(mainPid(), before) << "the server was not restarted after the update";
    EXPECT_GT(mainPid(), 0);
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false));

    removeEverything();
}

// A start that leaves no server running says why, under systemd as under our
// supervisor.
TEST_F(SystemdEndToEnd, StartFailuresSayWhy)
{
    QFile comm(u"/proc/self/comm"_s);
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromUtf8(comm.readAll()).trimmed();
    const service::ServicePaths paths(platform::Folders::forHome(home));

    struct Case {
        const char* name;
        QByteArray faults; // the stand-in server's fault switch, or empty
        bool holdPort;
    };
    const Case cases[] = {
        {"port held by another program", {}, true},
        {"exits at start", R"({"exitAtStart": 1})", false},
        {"crashes after it came up", R"({"crashAfterMs": 300})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer holder;
        quint16 port = freePort();
        if (c.holdPort) {
            ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
            port = holder.serverPort();
        }
        if (!c.faults.isEmpty()) {
            const QString faults = home + u"/.local/share/Vandril/demo-server/faults.json"_s;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(faults).path()));
            QFile file(faults);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.faults);
        }
        ASSERT_NO_FATAL_FAILURE(writeAgentNaming(port));
        makeController();
        runTask(controller->install(server), 90s);
        EXPECT_FALSE(controller->state().running);
        const QString reason = controller->state().lastError;
        if (c.holdPort) {
            EXPECT_EQ(reason, u"Port %1 is in use by %2 (pid %3)."_s.arg(port).arg(self).arg(::getpid()));
            // Another port is the way out.
            const quint16 other = freePort();
            ASSERT_TRUE(runTask(controller->changePort(other), 90s));
            EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
            EXPECT_EQ(controller->state().lastError, QString());
        } else if (c.faults.contains("exitAtStart")) {
            EXPECT_TRUE(reason.contains(u"exiting with status 1 at start"_s)) << qPrintable(reason);
        } else {
            EXPECT_TRUE(reason.startsWith(u"The server keeps crashing"_s)) << qPrintable(reason);
            EXPECT_TRUE(reason.endsWith(paths.standardError)) << qPrintable(reason);
        }
        removeEverything();
    }
}

// Values a LaunchAgent may hold reach the server exactly as written, through
// the unit the real systemd reads; what a unit cannot carry is refused before
// anything is written.
TEST_F(SystemdEndToEnd, HostileValuesReachTheProgramByteForByte)
{
    const QString output = home + u"/round-trip.out"_s;
    const QString agentFile = home + u"/round-trip.plist"_s;
    const QString unitFile = home + u"/.config/systemd/user/com.vandril.app.service"_s;
    const auto manager = std::make_shared<service::SystemdServiceManager>(
        bus, service::SystemdUnitFiles{platform::Folders::forHome(home).systemdUnits, output, output}, system.clock);

    QString long10k;
    while (long10k.size() < 10 * 1024)
        long10k += uR"(x $V %h "q" 'a' \ )"_s;
    struct Case {
        const char* name;
        QString value;
        bool refused;
    };
    const Case cases[] = {
        {"spaces", u"two  words "_s, false},
        {"quotes", uR"("double" 'single' "un'even)"_s, false},
        {"dollars", u"$HOME ${HOME} $$ $"_s, false},
        {"percent specifiers", u"%h %n %% %"_s, false},
        {"backslashes", uR"(back\slash \\ \n \" \)"_s, false},
        {"semicolon", u"a ; b;"_s, false},
        {"non-ASCII", u"café ✓ 日本 🙂"_s, false},
        {"empty", QString(), false},
        {"10 KB", long10k, false},
        {"newline", u"one\ntwo"_s, true},
        {"carriage return", u"one\rtwo"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(output);
        // The program prints its argument and its variable, each ended by a
        // NUL; the script itself crosses the same quoting.
        const QVariantMap agent{
            {u"Label"_s, u"com.vandril.app"_s},
            {u"ProgramArguments"_s, QVariantList{u"/bin/sh"_s, u"-c"_s, uR"(printf '%s\0%s\0' "$1" "$V")"_s,
                                                   u"sh"_s, c.value}},
            {u"EnvironmentVariables"_s, QVariantMap{{u"V"_s, c.value}}},
            {u"RunAtLoad"_s, false},
        };
        {
            QFile file(agentFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(platform::writeXmlPropertyList(agent).value());
        }
        const service::ManagerReply loaded = runTask(manager->load(agentFile), 30s).value_or(service::ManagerReply{1, {}});
        if (c.refused) {
            EXPECT_FALSE(loaded.ok());
            EXPECT_FALSE(loaded.output.isEmpty()) << "refused without saying why";
            EXPECT_FALSE(QFile::exists(unitFile)) << "a unit was written for a value it cannot carry";
            continue;
        }
        ASSERT_TRUE(loaded.ok()) << qPrintable(loaded.output);
        ASSERT_TRUE(runTask(manager->start(), 30s).value_or(service::ManagerReply{1, {}}).ok());
        QByteArray printed;
        waitUntil([&] {
            QFile file(output);
            printed = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return printed.count('\0') >= 2;
        }, 20s);
        const QByteArray expected = c.value.toUtf8() + '\0' + c.value.toUtf8() + '\0';
        EXPECT_EQ(printed, expected);
        ASSERT_TRUE(runTask(manager->unload(), 30s).value_or(service::ManagerReply{1, {}}).ok());
        EXPECT_FALSE(QFile::exists(unitFile));
    }
}
