#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/service_controller.h"
#include "service/systemd_service_manager.h"
#include "service/systemd_unit.h"
#include "controller_environment.h"
#include "free_port.h"
#include "systemctl.h"
#include "system_services.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace vandril;
using namespace vandril::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Never Qt's shared session connection: it does not come back after a
// restart of the bus, and the tests restart it.
const QString kConnection = u"vandril-bus-e2e"_s;

struct Command {
    int exitCode = -1;
    QString out;
    qint64 milliseconds = 0;
};

// Lets a stopped process go on, whatever the test's outcome.
class Frozen final {
public:
    explicit Frozen(qint64 pid)
        : m_pid(static_cast<pid_t>(pid))
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~Frozen()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    Q_DISABLE_COPY_MOVE(Frozen)

private:
    pid_t m_pid;
};

} // namespace

// The session bus under the real systemd --user (confined by
// tests/support/systemd_sandbox.sh, whose bus is socket-activated by that
// manager) restarted, frozen and stopped while the server runs on.
class SessionBusFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("SYSTEMD_SANDBOX") != u"1"_s)
            GTEST_SKIP() << "runs only inside tests/support/systemd_sandbox.sh";
        ASSERT_TRUE(service::systemdAnswers(service::connectSessionBus(kConnection))) << "no systemd on the bus";
        home = qEnvironmentVariable("HOME");
        bundle = {QStringLiteral(VANDRIL_TEST_BUNDLE_DIR), u"0.1.0"_s, u"1"_s};
        server = bundle.bundlePath + u"/Contents/Helpers/vandril"_s;
        ASSERT_TRUE(QFile::exists(server)) << qPrintable(server);
        // Our supervisor, should anything start it, keeps its state here.
        stateDir = home + u"/launchd-state"_s;
        ASSERT_TRUE(QDir().mkpath(stateDir));
        ASSERT_TRUE(QFile::setPermissions(stateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("VANDRIL_LAUNCHD_STATE_DIR", stateDir.toUtf8());
    }

    void TearDown() override
    {
        controller.reset();
        if (home.isEmpty())
            return;
        // The bus as the next test expects it, whatever this one left.
        systemctl({u"start"_s, u"dbus.socket"_s});
        waitUntil([] { return service::systemdAnswers(service::connectSessionBus(kConnection)); }, 20s);
        systemctl({u"stop"_s, QString(service::kSystemdUnitName)});
        QProcess::execute(launchctl(), {u"bootout"_s, u"gui/%1/com.vandril.app"_s.arg(::getuid())});
        qunsetenv("VANDRIL_LAUNCHD_STATE_DIR");
    }

    [[nodiscard]] QString launchctl() const { return platform::ToolPaths::forBundle(bundle).launchctl; }

    // Whether our supervisor holds a job: a second copy of the server.
    [[nodiscard]] bool supervised() const
    {
        return QProcess::execute(launchctl(), {u"list"_s, u"com.vandril.app"_s}) == 0;
    }

    // The server installed under systemd and running, followed by a
    // controller that reconnects as the app does.
    void installRunningServer()
    {
        const service::ServicePaths paths(platform::Folders::forHome(home));
        QDir().mkpath(paths.launchAgentsFolder);
        QFile agent(paths.launchAgentFile);
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
        agent.write(platform::writeXmlPropertyList(
                        QVariantMap{{u"EnvironmentVariables"_s, QVariantMap{{u"PORT"_s, QString::number(freePort())}}}})
                        .value());
        agent.close();
        auto manager = std::make_shared<service::SystemdServiceManager>(
            service::connectSessionBus(kConnection),
            service::SystemdUnitFiles{platform::Folders::forHome(home).systemdUnits, paths.standardOutput,
                                      paths.standardError},
            system.clock);
        manager->setReconnect([] { return service::connectSessionBus(kConnection); });
        controller = std::make_unique<service::ServiceController>(controllerEnvironment(home, bundle, system, manager));
        const auto installed = runTask(controller->install(server), 60s);
        ASSERT_TRUE(installed.has_value() && installed->ok());
        ASSERT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
        serverPid = unitProperty(QString(service::kSystemdUnitName), u"MainPID"_s).toLongLong();
        ASSERT_GT(serverPid, 0);
    }

    // The command line as a user runs it, timed.
    [[nodiscard]] Command run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(bundle.bundlePath + u"/bin/vandril-companion"_s, arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(600000))
            process.kill();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll()), timer.elapsed()};
    }

    // The command line while the manager does not answer: it says so, soon,
    // by its own status, and starts nothing under our supervisor.
    void expectCommandsSayTheManagerDoesNotAnswer()
    {
        const Command status = run({u"status"_s});
        qInfo("status while the bus does not answer: %lld ms", static_cast<long long>(status.milliseconds));
        EXPECT_EQ(status.exitCode, 6) << qPrintable(status.out);
        EXPECT_TRUE(status.out.contains(u"Manager:    systemd (does not answer)"_s)) << qPrintable(status.out);
        EXPECT_TRUE(status.out.contains(u"Running:    unknown"_s)) << qPrintable(status.out);
        EXPECT_LT(status.milliseconds, 15000);

        const Command start = run({u"start"_s});
        qInfo("start while the bus does not answer: %lld ms", static_cast<long long>(start.milliseconds));
        EXPECT_EQ(start.exitCode, 6) << qPrintable(start.out);
        EXPECT_TRUE(start.out.contains(u"The service manager does not answer."_s)) << qPrintable(start.out);
        EXPECT_LT(start.milliseconds, 30000);
        EXPECT_FALSE(supervised()) << "a second copy was started under our supervisor";
        // The server systemd runs was left alone.
        EXPECT_EQ(unitProperty(QString(service::kSystemdUnitName), u"MainPID"_s).toLongLong(), serverPid);
    }

    QString home;
    QString stateDir;
    platform::BundleInfo bundle;
    QString server;
    qint64 serverPid = 0;
    SystemServices system;
    std::unique_ptr<service::ServiceController> controller;
};

TEST_F(SessionBusFaults, ARestartedBusIsReconnectedWithoutAFalseStop)
{
    ASSERT_NO_FATAL_FAILURE(installRunningServer());
    QList<service::ServiceState> announced;
    QObject::connect(controller.get(), &service::ServiceController::stateChanged, controller.get(),
                     [&](const service::ServiceState& state) { announced.append(state); });

    const qint64 daemon = unitProperty(u"dbus.service"_s, u"MainPID"_s).toLongLong();
    systemctl({u"restart"_s, u"dbus.service"_s});
    ASSERT_NE(unitProperty(u"dbus.service"_s, u"MainPID"_s).toLongLong(), daemon) << "the bus did not restart";
    // The poll's refreshes, back to back, until systemd is on the new bus.
    QElapsedTimer back;
    back.start();
    do {
        ASSERT_TRUE(runTask(controller->refreshStatus(), 30s));
    } while (!controller->state().managerAnswers && back.elapsed() < 30000);
    qInfo("manager answering again %lld ms after the bus restarted", static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(controller->state().managerAnswers);
    EXPECT_TRUE(controller->state().running);
    for (const service::ServiceState& state : std::as_const(announced))
        EXPECT_TRUE(state.running) << "a stop was announced while the server ran on";

    // Followed again from the manager's own signals, on the new bus.
    systemctl({u"stop"_s, u"com.vandril.app"_s});
    EXPECT_TRUE(waitUntil([&] { return !controller->state().running; }, 5s)) << "the stop was not followed";
    // And Start works without a relaunch.
    ASSERT_TRUE(runTask(controller->start(), 60s));
    EXPECT_TRUE(controller->state().running) << qPrintable(controller->state().lastError);
    EXPECT_EQ(systemctl({u"is-active"_s, u"com.vandril.app"_s}), u"active"_s);
}

TEST_F(SessionBusFaults, AFrozenBusIsSaidAndNothingWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(installRunningServer());
    {
        const Frozen frozen(unitProperty(u"dbus.service"_s, u"MainPID"_s).toLongLong());
        QElapsedTimer refresh;
        refresh.start();
        ASSERT_TRUE(runTask(controller->refreshStatus(), 60s));
        qInfo("a refresh on the frozen bus: %lld ms", static_cast<long long>(refresh.elapsed()));
        EXPECT_LT(refresh.elapsed(), 10000);
        EXPECT_FALSE(controller->state().managerAnswers);
        EXPECT_TRUE(controller->state().running) << "what was not read changed the state";
        ASSERT_NO_FATAL_FAILURE(expectCommandsSayTheManagerDoesNotAnswer());
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            runTask(controller->refreshStatus(), 30s);
            return controller->state().managerAnswers;
        },
        30s));
    EXPECT_TRUE(controller->state().running);
    EXPECT_EQ(run({u"status"_s}).exitCode, 0);
}

TEST_F(SessionBusFaults, ABusThatIsDownIsNotAMachineWithoutSystemd)
{
    ASSERT_NO_FATAL_FAILURE(installRunningServer());
    controller.reset();
    systemctl({u"stop"_s, u"dbus.socket"_s, u"dbus.service"_s});
    ASSERT_FALSE(service::systemdAnswers(service::connectSessionBus(kConnection)));
    ASSERT_NO_FATAL_FAILURE(expectCommandsSayTheManagerDoesNotAnswer());
}
