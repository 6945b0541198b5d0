// Measures, with a real service manager and the stand-in server:
//   - click-to-running: start() until isRunning, from a stopped service;
//   - one refreshStatus() round trip;
//   - the idle cost of following a running server (the 3-second poll loop,
//     and under systemd its property signals), as CPU time per minute: the
//     application, the tools it runs, and the manager's own processes.
// Everything runs in a temporary home and service-manager state folder.
// usage: service_bench [idle-seconds] [launchctl|systemd]
// systemd needs a user manager on the session bus: run it through
// tests/support/systemd_sandbox.sh, as bench/service/compare_managers.sh does.

#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "service/service_paths.h"
#include "service/systemd_service_manager.h"
#include "system_services.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace vandril;
using namespace std::chrono_literals;

namespace {

void run(QCoro::Task<>&& task)
{
    QEventLoop loop;
    QObject context;
    QCoro::connect(std::move(task), &context, [&] { loop.quit(); });
    loop.exec();
}

double cpuSeconds()
{
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// CPU seconds of the manager's own processes (our supervisor's daemon, or
// systemd and the session bus it answers on), which a poll makes work too.
double managerCpuSeconds()
{
    const QStringList managers{QStringLiteral("launchctl"), QStringLiteral("systemd"), QStringLiteral("dbus-daemon")};
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile stat(processes.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(1 + open, close - open - 1) == QByteArray())
            continue;
        if (!managers.contains(QString::fromUtf8(line.mid(open + 1, close - open - 1))))
            continue;
        // Fields after the name: state is 3rd, utime 14th, stime 15th.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            total += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return total;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const bool underSystemd = argc > 2 && qstrcmp(argv[2], "systemd") == 0;

    // systemd reads units from its own home (the sandbox's fresh one), so
    // only our supervisor gets a temporary home.
    QTemporaryDir temporaryHome;
    const QString home = underSystemd ? qEnvironmentVariable("HOME") : temporaryHome.path();
    QTemporaryDir state;
    qputenv("HOME", home.toUtf8());
    // The service manager and the controller both take the fallbacks under
    // this home.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    qputenv("VANDRIL_LAUNCHD_STATE_DIR", state.path().toUtf8());

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    platform::BundleInfo bundle{QStringLiteral(VANDRIL_BENCH_BUNDLE_DIR), QStringLiteral("0"), QStringLiteral("1")};
    test::SystemServices system;

    service::ServiceEnvironment env;
    env.user = {platform::Folders::forHome(home), static_cast<uint>(::getuid())};
    env.bundle = bundle;
    env.tools = platform::ToolPaths::forBundle(bundle);
    env.services = system.services();
    if (underSystemd) {
        const service::ServicePaths paths(env.user.folders);
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!service::systemdAnswers(bus)) {
            std::fprintf(stderr, "no systemd user manager on the session bus\n");
            return 2;
        }
        env.manager = std::make_shared<service::SystemdServiceManager>(
            bus, service::SystemdUnitFiles{env.user.folders.systemdUnits, paths.standardOutput, paths.standardError},
            system.clock);
    } else {
        env.manager = std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&system.runner, env.tools.launchctl, env.user.uid));
    }
    std::printf("service manager: %s\n", qPrintable(env.manager->name()));
    env.startLaunchSequence = false;
    env.startPollLoop = false;

    int status = 0;
    {
        // A LaunchAgent that names a free port; install keeps it.
        const QString agents = env.user.folders.launchAgents;
        QDir().mkpath(agents);
        QFile agent(agents + QStringLiteral("/com.vandril.app.plist"));
        if (!agent.open(QIODevice::WriteOnly))
            return 1;
        agent.write(platform::writeXmlPropertyList(
                        QVariantMap{{QStringLiteral("EnvironmentVariables"),
                                     QVariantMap{{QStringLiteral("PORT"), QString::number(port)}}}})
                        .value());
        agent.close();

        service::ServiceController controller(env);
        const QString server = bundle.bundlePath + QStringLiteral("/Contents/Helpers/vandril");
        run([&]() -> QCoro::Task<> { co_await controller.install(server); }());
        if (!controller.state().running) {
            std::fprintf(stderr, "service did not start: %s\n", qPrintable(controller.state().lastError));
            status = 1;
        }

        std::vector<double> startMs;
        for (int i = 0; i < 5 && status == 0; ++i) {
            run(controller.stop());
            QElapsedTimer timer;
            timer.start();
            run(controller.start());
            startMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::vector<double> refreshMs;
        for (int i = 0; i < 20 && status == 0; ++i) {
            QElapsedTimer timer;
            timer.start();
            run(controller.refreshStatus());
            refreshMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (status == 0) {
            std::printf("click-to-running (start() until isRunning), median of 5: %.1f ms (min %.1f, max %.1f)\n",
                        median(startMs), *std::min_element(startMs.begin(), startMs.end()),
                        *std::max_element(startMs.begin(), startMs.end()));
            std::printf("refreshStatus() round trip, median of 20: %.1f ms\n", median(refreshMs));
        }

        // Following a running server, on a controller that does nothing else.
        if (status == 0 && idleSeconds > 0) {
            env.startPollLoop = true;
            service::ServiceController idle(env);
            const double before = cpuSeconds();
            const double managerBefore = managerCpuSeconds();
            QEventLoop loop;
            QTimer::singleShot(std::chrono::seconds(idleSeconds), &loop, &QEventLoop::quit);
            loop.exec();
            const double used = cpuSeconds() - before;
            const double manager = managerCpuSeconds() - managerBefore;
            std::printf("idle, following a running server: app and its tools %.3f s CPU, manager %.3f s CPU, over %d s "
                        "= %.3f s CPU per minute in all (%.2f%% of one core)\n",
                        used, manager, idleSeconds, (used + manager) * 60.0 / idleSeconds,
                        (used + manager) * 100.0 / idleSeconds);
        }

        run(controller.uninstall());
    }

    // Nothing may outlive the bench, even after a failed uninstall; what the
    // tool says (usually that nothing was left) is not the bench's output.
    if (!underSystemd) {
        QProcess bootout;
        bootout.start(env.tools.launchctl, {QStringLiteral("bootout"), QStringLiteral("gui/%1/com.vandril.app").arg(::getuid())});
        bootout.waitForFinished();
    }
    return status;
}
