// Measures, with the real service manager and the stand-in server:
//   - click-to-running: start() until isRunning, from a stopped service;
//   - one refreshStatus() round trip;
//   - the idle cost of the 3-second poll loop, as CPU time per minute (the
//     application and the launchctl processes it runs).
// Everything runs in a temporary home and service-manager state folder.

#include "platform/property_list.h"
#include "platform/tools.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "system_services.h"

#include <QCoreApplication>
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

    QTemporaryDir home;
    QTemporaryDir state;
    qputenv("HOME", home.path().toUtf8());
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
    env.user = {platform::Folders::forHome(home.path()), static_cast<uint>(::getuid())};
    env.bundle = bundle;
    env.tools = platform::ToolPaths::forBundle(bundle);
    env.services = system.services();
    env.manager = std::make_shared<service::LaunchctlServiceManager>(
        service::LaunchctlClient(&system.runner, env.tools.launchctl, env.user.uid));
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
        if (!controller.isRunning()) {
            std::fprintf(stderr, "service did not start: %s\n", qPrintable(controller.lastError()));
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

        run(controller.uninstall());
    }

    // The poll loop alone, on a controller that does nothing else.
    if (status == 0 && idleSeconds > 0) {
        env.startPollLoop = true;
        service::ServiceController idle(env);
        const double before = cpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(std::chrono::seconds(idleSeconds), &loop, &QEventLoop::quit);
        loop.exec();
        const double used = cpuSeconds() - before;
        std::printf("idle poll loop: %.3f s CPU over %d s = %.3f s CPU per minute (%.2f%% of one core)\n", used,
                    idleSeconds, used * 60.0 / idleSeconds, used * 100.0 / idleSeconds);
    }
    QProcess::execute(env.tools.launchctl,
                      {QStringLiteral("bootout"), QStringLiteral("gui/%1/com.vandril.app").arg(::getuid())});
    return status;
}
