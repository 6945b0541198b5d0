#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "system_services.h"
#include "test_support.h"
#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;

// One user's whole story on a fresh home folder: the launch installs and starts
// the built-in server under the real service manager, a port change moves it,
// a crash is survived, and stop and removal leave nothing behind.
class ServiceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        bundle = {QStringLiteral(VANDRIL_TEST_BUNDLE_DIR), QStringLiteral("0.1.0"), QStringLiteral("1")};
        tools = platform::ToolPaths::forBundle(bundle);
        ASSERT_TRUE(QFile::exists(tools.launchctl)) << qPrintable(tools.launchctl);
        ASSERT_TRUE(QDir().mkpath(stateDir.path()));
        // The service manager keeps its state, and writes its login entry,
        // only under this test's own folders; without XDG variables it uses
        // the fallbacks under the fresh home, as the controller does.
        for (const char* name : kIsolated)
            saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qunsetenv(name);
        qputenv("HOME", home.path().toUtf8());
        qputenv("VANDRIL_LAUNCHD_STATE_DIR", stateDir.path().toUtf8());
        qputenv("VANDRIL_LAUNCHCTL_THROTTLE_MS", "300");
        qputenv("VANDRIL_LAUNCHCTL_GRACE_MS", "2000");
    }

    void TearDown() override
    {
        controller.reset();
        // Whatever happened, nothing may outlive the test.
        QProcess::execute(tools.launchctl, {QStringLiteral("bootout"), target()});
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (saved[i])
                qputenv(kIsolated[i], *saved[i]);
            else
                qunsetenv(kIsolated[i]);
        }
    }

    [[nodiscard]] QString target() const
    {
        return QStringLiteral("gui/%1/com.vandril.app").arg(::getuid());
    }

    // The running server's pid as the service manager reports it, or 0.
    qint64 servicePid()
    {
        QProcess list;
        list.start(tools.launchctl, {QStringLiteral("list"), QStringLiteral("com.vandril.app")});
        list.waitForFinished(10000);
        const auto match = QRegularExpression(QStringLiteral("\"PID\" = (\\d+);"))
                               .match(QString::fromUtf8(list.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }

    void makeController()
    {
        service::ServiceEnvironment env;
        env.user = {platform::Folders::forHome(home.path()), static_cast<uint>(::getuid())};
        env.user.folders.systemServer = home.file(QStringLiteral("no-system-server"));
        env.bundle = bundle;
        env.tools = tools;
        env.services = system.services();
        env.manager = std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&system.runner, tools.launchctl, env.user.uid));
        controller = std::make_unique<service::ServiceController>(env);
    }

    // A LaunchAgent for `port` whose program is gone, then a controller on
    // it: its launch installs the built-in server, keeping the port, and
    // sets `launched` when done.
    void startLaunchOnStaleAgent(quint16 port)
    {
        const QVariantMap stale{{QStringLiteral("ProgramArguments"), QVariantList{home.file(QStringLiteral("gone/vandril"))}},
                                {QStringLiteral("EnvironmentVariables"),
                                 QVariantMap{{QStringLiteral("PORT"), QString::number(port)}}}};
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"),
                   platform::writeXmlPropertyList(stale).value());
        makeController();
        launched = false;
        QObject::connect(controller.get(), &service::ServiceController::launchSequenceFinished, controller.get(),
                         [this] { launched = true; });
    }

    TempHome home;
    QTemporaryDir stateDir;
    static constexpr const char* kIsolated[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                                "VANDRIL_LAUNCHD_STATE_DIR"};
    QList<std::optional<QByteArray>> saved;
    platform::BundleInfo bundle;
    platform::ToolPaths tools;
    SystemServices system;
    std::unique_ptr<service::ServiceController> controller;
    bool launched = false;
};

TEST_F(ServiceEndToEnd, InstallRunMovePortSurviveCrashStopAndRemove)
{
    // The server must not collide with anything on this machine, so the home
    // holds a LaunchAgent naming a free port and a program that is gone: the
    // launch reinstalls it for the built-in server, keeping the port.
    const quint16 port = freePort();
    startLaunchOnStaleAgent(port);
    ASSERT_TRUE(waitUntil([&] { return launched; }, 60s));

    const QString builtIn = bundle.bundlePath + QStringLiteral("/Contents/Helpers/vandril");
    EXPECT_EQ(service::launchAgentProgramArguments(controller->paths().launchAgentFile), QStringList{builtIn});
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(controller->state().lastError, QString());
    EXPECT_EQ(system.preferences.value(QStringLiteral("vandril.serviceBuild")), QStringLiteral("1"));
    EXPECT_EQ(runTask(controller->waitForHealth(15)), true);
    EXPECT_EQ(controller->state().port, port);
    // Everything lives in the XDG folders of the fresh home.
    EXPECT_EQ(controller->state().dataDirectory, home.file(QStringLiteral(".local/share/Vandril")));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".local/share/Vandril/logs/server.log"))));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".local/state/Vandril/stdout.log"))));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".local/state/Vandril/stderr.log"))));

    // Moving to another port restarts the server there.
    const quint16 newPort = freePort();
    ASSERT_TRUE(runTask(controller->changePort(newPort), 60s));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(controller->state().port, newPort);
    EXPECT_EQ(controller->state().port, newPort);
    EXPECT_EQ(runTask(controller->waitForHealth(15)), true);

    // A crash is survived: the server's fault switch makes the next process
    // abort, and the service manager starts a new one.
    const QString faults = controller->state().dataDirectory + QStringLiteral("/demo-server/faults.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(faults).path()));
    {
        QFile file(faults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"crashAfterMs": 3000})");
    }
    const qint64 before = servicePid();
    QProcess::execute(tools.launchctl, {QStringLiteral("kickstart"), QStringLiteral("-k"), target()});
    ASSERT_TRUE(waitUntil([&] { const qint64 pid = servicePid(); return pid > 0 && pid != before; }, 20s));
    // Once it answers it has read the switch; its successor must start clean.
    EXPECT_EQ(runTask(controller->waitForHealth(15)), true);
    const qint64 crashing = servicePid();
    QFile::remove(faults);
    ASSERT_TRUE(waitUntil([&] { const qint64 pid = servicePid(); return pid > 0 && pid != crashing; }, 30s));
    EXPECT_EQ(runTask(controller->waitForHealth(15)), true);

    // Stop and remove leave no process and no LaunchAgent.
    const qint64 last = servicePid();
    ASSERT_TRUE(runTask(controller->stop(), 60s));
    EXPECT_FALSE(controller->state().running);
    EXPECT_NE(::kill(static_cast<pid_t>(last), 0), 0);
    ASSERT_TRUE(runTask(controller->uninstall(), 60s));
    EXPECT_FALSE(QFile::exists(controller->paths().launchAgentFile));
    EXPECT_FALSE(controller->state().installed);
    EXPECT_EQ(QProcess::execute(tools.launchctl, {QStringLiteral("list"), QStringLiteral("com.vandril.app")}), 113);
    EXPECT_EQ(runTask(controller->waitForHealth(1)), false);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Library"))));
}

TEST_F(ServiceEndToEnd, UninstallBootsOutAJobCaughtBetweenTwoCrashes)
{
    // A server that aborts right after it starts: the service manager keeps
    // restarting it, and most of the time nothing runs.
    const quint16 port = freePort();
    {
        const QVariantMap agent{{QStringLiteral("EnvironmentVariables"),
                                 QVariantMap{{QStringLiteral("PORT"), QString::number(port)}}}};
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"),
                   platform::writeXmlPropertyList(agent).value());
    }
    home.write(QStringLiteral(".local/share/Vandril/demo-server/faults.json"), R"({"crashAfterMs": 50})");
    makeController();
    const QString builtIn = bundle.bundlePath + QStringLiteral("/Contents/Helpers/vandril");
    ASSERT_TRUE(service::writeLaunchAgent(controller->paths(), builtIn).ok());
    QProcess::execute(tools.launchctl, {QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(::getuid()),
                                        controller->paths().launchAgentFile});
    ASSERT_TRUE(waitUntil([&] {
        runTask(controller->refreshStatus());
        return !controller->state().running;
    }, 20s));
    ASSERT_EQ(QProcess::execute(tools.launchctl, {QStringLiteral("list"), QStringLiteral("com.vandril.app")}), 0)
        << "loaded while not running";

    ASSERT_TRUE(runTask(controller->uninstall(), 60s));
    EXPECT_FALSE(QFile::exists(controller->paths().launchAgentFile));
    EXPECT_EQ(QProcess::execute(tools.launchctl, {QStringLiteral("list"), QStringLiteral("com.vandril.app")}), 113);
}

// A configuration folder that cannot take the autostart entry (here a file
// where its folder goes, which stops root as well as a read-only folder
// stops a user) leaves nothing to load the server at the next login: the
// switch does not show start at login on, and turning it on says why it
// cannot be; once the folder can be written, it can.
TEST_F(ServiceEndToEnd, StartAtLoginThatCouldNotBeSavedIsNotShownOn)
{
    home.write(QStringLiteral(".config/autostart"), QByteArray());
    startLaunchOnStaleAgent(freePort());
    ASSERT_TRUE(waitUntil([&] { return launched && !controller->state().working; }, 60s));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_FALSE(controller->state().startAtLogin);

    ASSERT_TRUE(runTask(controller->setStartAtLogin(true), 30s));
    EXPECT_FALSE(controller->state().startAtLogin);
    EXPECT_TRUE(controller->state().lastError.contains(QStringLiteral("cannot start at login")))
        << qPrintable(controller->state().lastError);
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_FALSE(controller->state().startAtLogin);

    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral(".config/autostart"))));
    ASSERT_TRUE(runTask(controller->setStartAtLogin(true), 30s));
    EXPECT_TRUE(controller->state().startAtLogin) << qPrintable(controller->state().lastError);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral(".config/autostart/vandril-launchd.desktop"))));
    ASSERT_TRUE(runTask(controller->refreshStatus()));
    EXPECT_TRUE(controller->state().startAtLogin);
}

// A start that leaves no server running says why, from what the system, the
// server and the service manager know.
class StartFailureEndToEnd : public ServiceEndToEnd {
protected:
    // Launches on a stale LaunchAgent for `port`; returns once the launch
    // and whatever it started are done.
    void launchOnPort(quint16 port)
    {
        startLaunchOnStaleAgent(port);
        ASSERT_TRUE(waitUntil([&] { return launched && !controller->state().working; }, 90s));
    }
};

TEST_F(StartFailureEndToEnd, PortHeldByAnotherProgramIsNamedAndAnotherPortWorks)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromUtf8(comm.readAll()).trimmed();

    // The holder answers web requests, as a developer's own web server would.
    QObject::connect(&holder, &QTcpServer::newConnection, &holder, [&holder] {
        while (QTcpSocket* socket = holder.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });

    launchOnPort(port);
    EXPECT_FALSE(controller->state().running);
    EXPECT_EQ(controller->state().lastError, QStringLiteral("Port %1 is in use by %2 (pid %3).").arg(port).arg(self).arg(::getpid()));
    // Its answer is not our server's: the first-run greeting must not say "running".
    EXPECT_EQ(runTask(controller->waitForHealth(15)), false);

    // Another port brings the server up.
    const quint16 other = freePort();
    ASSERT_TRUE(runTask(controller->changePort(other), 90s));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(controller->state().lastError, QString());
    EXPECT_EQ(runTask(controller->waitForHealth(15)), true);
}

TEST_F(StartFailureEndToEnd, ServerThatExitsAtStartGivesItsLastLineAndStatus)
{
    home.write(QStringLiteral(".local/share/Vandril/demo-server/faults.json"), R"({"exitAtStart": 1})");
    launchOnPort(freePort());
    EXPECT_FALSE(controller->state().running);
    EXPECT_TRUE(controller->state().lastError.contains(QStringLiteral("exiting with status 1 at start")))
        << qPrintable(controller->state().lastError);
}

TEST_F(StartFailureEndToEnd, CrashLoopSaysSoAndPointsAtTheLog)
{
    home.write(QStringLiteral(".local/share/Vandril/demo-server/faults.json"), R"({"crashAfterMs": 300})");
    launchOnPort(freePort());
    EXPECT_TRUE(controller->state().lastError.startsWith(QStringLiteral("The server keeps crashing")))
        << qPrintable(controller->state().lastError);
    EXPECT_TRUE(controller->state().lastError.endsWith(controller->paths().standardError))
        << qPrintable(controller->state().lastError);
}
