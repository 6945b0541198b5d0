#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "service/systemd_service_manager.h"
#include "service/systemd_unit.h"
#include "free_port.h"
#include "system_services.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <csignal>
#include <unistd.h>

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// What the user would type, to check the app against the system's own tool.
QString systemctl(const QStringList& arguments)
{
    QProcess process;
    process.start(u"systemctl"_s, QStringList{u"--user"_s} + arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString property(const QString& name)
{
    return systemctl({u"show"_s, u"--value"_s, u"-p"_s, name, QString(service::kSystemdUnitName)});
}

} // namespace

// A new user's story under the real systemd --user, confined by
// tests/support/systemd_sandbox.sh, which also gives the run a fresh home
// that the manager reads its units from.
class SystemdEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("SYSTEMD_SANDBOX") != u"1"_s)
            GTEST_SKIP() << "runs only inside tests/support/systemd_sandbox.sh";
        bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(service::systemdAnswers(bus)) << "no systemd on the session bus";
        home = qEnvironmentVariable("HOME");
        bundle = {QStringLiteral(VANDRIL_TEST_BUNDLE_DIR), u"0.1.0"_s, u"1"_s};
        server = bundle.bundlePath + u"/Contents/Helpers/vandril"_s;
        ASSERT_TRUE(QFile::exists(server)) << qPrintable(server);
    }

    void TearDown() override
    {
        controller.reset();
        if (!home.isEmpty())
            systemctl({u"stop"_s, QString(service::kSystemdUnitName)});
        // Our supervisor only ever ran under this test's own state folder.
        if (qEnvironmentVariableIsSet("VANDRIL_LAUNCHD_STATE_DIR")) {
            QProcess::execute(platform::ToolPaths::forBundle(bundle).launchctl,
                              {u"bootout"_s, u"gui/%1/com.vandril.app"_s.arg(::getuid())});
            qunsetenv("VANDRIL_LAUNCHD_STATE_DIR");
        }
    }

    [[nodiscard]] service::ServiceManagerPointer systemdManager() const
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        return std::make_shared<service::SystemdServiceManager>(
            bus, service::SystemdUnitFiles{platform::Folders::forHome(home).systemdUnits, paths.standardOutput,
                                           paths.standardError});
    }

    [[nodiscard]] service::ServiceManagerPointer launchctlManager()
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        return std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&system.runner, platform::ToolPaths::forBundle(bundle).launchctl, ::getuid()),
            paths.supervisorLoginEntry);
    }

    void makeController(service::ServiceManagerPointer manager = {}, service::ServiceManagerPointer former = {})
    {
        service::ServiceEnvironment env;
        env.user = {platform::Folders::forHome(home), static_cast<uint>(::getuid())};
        env.user.folders.systemServer = home + u"/no-system-server"_s;
        env.bundle = bundle;
        env.tools = platform::ToolPaths::forBundle(bundle);
        env.services = system.services();
        env.manager = manager ? manager : systemdManager();
        env.formerManager = former;
        // Only the manager's own signals move the controller between operations.
        env.startLaunchSequence = false;
        env.startPollLoop = false;
        controller = std::make_unique<service::ServiceController>(env);
    }

    [[nodiscard]] qint64 mainPid() { return property(u"MainPID"_s).toLongLong(); }

    // A LaunchAgent that names only the port: the install keeps it.
    void writeAgentNaming(quint16 port) const
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        QDir().mkpath(paths.launchAgentsFolder);
        QFile agent(paths.launchAgentFile);
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
        agent.write(platform::writeXmlPropertyList(
                        {{u"EnvironmentVariables"_s, QVariantMap{{u"PORT"_s, QString::number(port)}}}})
                        .value());
    }

    QDBusConnection bus{QString()};
    QString home;
    platform::BundleInfo bundle;
    QString server;
    SystemServices system;
    std::unique_ptr<service::ServiceController> controller;
};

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
    EXPECT_TRUE(controller->isRunning()) << qPrintable(controller->lastError());
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
    EXPECT_EQ(systemctl({u"is-enabled"_s, u"com.vandril.app"_s}), u"enabled"_s);
    EXPECT_TRUE(QFile::exists(paths.home + u"/.config/systemd/user/com.vandril.app.service"_s));
    // The supervisor's login entry belongs to the other manager.
    EXPECT_FALSE(QFile::exists(paths.home + u"/.config/autostart/vandril-launchd.desktop"_s));
    EXPECT_TRUE(runTask(controller->waitForHealth(20.0), 30s).value_or(false)) << "the server does not answer";

    // Stopped and started by the system's tool: the controller follows from
    // the manager's signals alone, with no poll running.
    QElapsedTimer followed;
    systemctl({u"stop"_s, u"com.vandril.app"_s});
    followed.start();
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }, 5s));
    EXPECT_LT(followed.elapsed(), 500) << "the controller did not follow the stop at once";
    systemctl({u"start"_s, u"com.vandril.app"_s});
    followed.start();
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }, 5s));
    EXPECT_LT(followed.elapsed(), 500) << "the controller did not follow the start at once";

    // And by the app, which hears of the end of each job at once rather
    // than waiting out its time-out.
    QElapsedTimer operation;
    operation.start();
    ASSERT_TRUE(runTask(controller->stop(), 60s));
    EXPECT_LT(operation.elapsed(), 5000) << "the stop waited for the job's end in vain";
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"inactive"_s);
    operation.start();
    ASSERT_TRUE(runTask(controller->start(), 60s));
    // A start watches the new process for a second before calling it running.
    EXPECT_LT(operation.elapsed(), 5000) << "the start waited for the job's end in vain";
    qInfo("click to running under systemd: %lld ms", static_cast<long long>(operation.elapsed()));
    EXPECT_TRUE(controller->isRunning()) << qPrintable(controller->lastError());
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
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunning(); }, 5s));
    QElapsedTimer restart;
    restart.start();
    ASSERT_TRUE(waitUntil([&] { return controller->isRunning(); }, 30s)) << "not restarted after a crash";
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
    EXPECT_FALSE(controller->isRunning());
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
    ASSERT_TRUE(controller->isRunning()) << qPrintable(controller->lastError());
    ASSERT_TRUE(supervised());
    ASSERT_TRUE(QFile::exists(paths.supervisorLoginEntry));
    QFile agentFile(paths.launchAgentFile);
    ASSERT_TRUE(agentFile.open(QIODevice::ReadOnly));
    const QByteArray agent = agentFile.readAll();
    agentFile.close();

    // The app now runs under systemd.
    makeController(systemdManager(), launchctlManager());
    ASSERT_TRUE(runTask(controller->reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->isRunning()) << qPrintable(controller->lastError());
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
    ASSERT_TRUE(runTask(controller->reconcileAtLaunch(), 90s).has_value());
    EXPECT_TRUE(controller->isRunning()) << qPrintable(controller->lastError());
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
