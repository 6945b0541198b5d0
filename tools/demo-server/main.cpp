// The stand-in Vandril server: just enough of the real server's outward
// behaviour (environment, endpoints, log file, package.json) to build and try
// the companion, plus fault switches to make it misbehave on purpose.

#include "demo_server.h"
#include "json_log.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vandril::demo::JsonLog;
using vandril::demo::Level;

constexpr quint16 defaultPort = 8080;
constexpr qint64 defaultLogLimit = 5 * 1024 * 1024;

// Connects the signal handler, which writes to end 0, with the event loop, which reads from end 1.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM is how the service manager stops the server; it must end with
// status 0 like any orderly stop, not with the default signal death.
bool installStopSignals(QCoreApplication& app, JsonLog& log)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, &log] {
        char byte = 0;
        if (::read(signalPipe[1], &byte, 1) != 1)
            return;
        // Only two signals are installed, so a byte that is not SIGTERM means SIGINT.
        const QString name = byte == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
        log.write(Level::Info, QStringLiteral("received %1, shutting down").arg(name),
                  {{QStringLiteral("signal"), name}});
        // quit() makes app.exec() return 0, and main() then writes its closing log line.
        app.quit();
    });
    // The handlers go in last, when both descriptors are valid and the notifier exists. A signal
    // that arrives before app.exec() leaves its byte in the socket until the loop runs.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by a signal resume where the system allows it instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void warn(const QString& text)
{
    std::fprintf(stderr, "Vandril server: warning: %s\n", qUtf8Printable(text));
}

// Fatal start-up problems go to standard error, where the service manager
// keeps them, and to the log, where the companion's log viewer shows them.
int failStart(JsonLog& log, int status, const QString& text, const QString& type)
{
    std::fprintf(stderr, "Vandril server: %s\n", qUtf8Printable(text));
    log.write(Level::Error, text, {{QStringLiteral("err"), JsonLog::error(type, text, QStringLiteral("main"))}});
    return status;
}

QString dataDirectory()
{
    const QString current = QDir::currentPath();
    const QString configured = qEnvironmentVariable("DATA_DIR");
    if (configured.isEmpty())
        return current;
    // absoluteFilePath() leaves an absolute path alone, and cleanPath() resolves the dots: ../data
    // with /srv/app as the current folder gives /srv/data.
    return QDir::cleanPath(QDir(current).absoluteFilePath(configured));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    const QString dataDir = dataDirectory();
    // The default applies only when NODE_ENV is unset; a variable set to empty text stays empty.
    const QString nodeEnv = qEnvironmentVariable("NODE_ENV", QStringLiteral("development"));

    qint64 logLimit = defaultLogLimit;
    // A variable that is set but empty also leads to the warning, unlike PORT below, where empty
    // means the default.
    if (qEnvironmentVariableIsSet("VANDRIL_DEMO_LOG_LIMIT")) {
        const QString text = qEnvironmentVariable("VANDRIL_DEMO_LOG_LIMIT");
        if (const auto limit = vandril::demo::parseByteCount(text))
            logLimit = *limit;
        else
            warn(QStringLiteral("VANDRIL_DEMO_LOG_LIMIT must be a positive number of bytes, not \"%1\"; using %2")
                     .arg(text).arg(defaultLogLimit));
    }

    const QString logsDir = QDir(dataDir).filePath(QStringLiteral("logs"));
    // Not fatal: the log tries to create its folder again when it cannot open the file.
    if (!QDir().mkpath(logsDir))
        warn(QStringLiteral("cannot create the logs folder %1").arg(logsDir));
    JsonLog log(QDir(logsDir).filePath(QStringLiteral("server.log")), logLimit);

    // The server keeps a reference to the log, so the log has to be declared first and destroyed
    // later.
    vandril::demo::DemoServer server({dataDir, nodeEnv, VANDRIL_DEMO_BUILD_NUMBER}, log);

    const vandril::demo::FaultsReading faults = vandril::demo::readFaults(server.faultsPath());
    if (!faults.problem.isEmpty()) {
        warn(faults.problem);
        log.write(Level::Warn, QStringLiteral("fault switches not fully applied"),
                  {{QStringLiteral("err"), JsonLog::error(QStringLiteral("ConfigError"), faults.problem, QStringLiteral("readFaults"))}});
    }
    // Tests presence, not value, so a configured status of 0 also ends the process here. It comes
    // before the PORT check and therefore wins over a bad port.
    if (faults.faults.exitAtStart) {
        const int status = *faults.faults.exitAtStart;
        return failStart(log, status, QStringLiteral("exiting with status %1 at start (exitAtStart fault)").arg(status),
                         QStringLiteral("FaultError"));
    }

    quint16 port = defaultPort;
    if (!qEnvironmentVariableIsEmpty("PORT")) {
        const QString text = qEnvironmentVariable("PORT");
        const auto parsed = vandril::demo::parsePort(text);
        if (!parsed) {
            return failStart(log, EXIT_FAILURE,
                             QStringLiteral("PORT must be a whole number from 1 to 65535, not \"%1\"").arg(text),
                             QStringLiteral("ConfigError"));
        }
        port = *parsed;
    }

    // Done before listening, so that a stop is already handled when the first client connects.
    if (!installStopSignals(app, log))
        warn(QStringLiteral("cannot handle SIGTERM; a stop will end the server abruptly"));

    // listen() returns the error text, and addressInUse() is asked afterwards to pick the clearer
    // message for that case.
    if (const QString problem = server.listen(port); !problem.isEmpty()) {
        const QString text = server.addressInUse()
            ? QStringLiteral("port %1 on 127.0.0.1 is already in use").arg(port)
            : QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(problem);
        return failStart(log, EXIT_FAILURE, text, QStringLiteral("ListenError"));
    }

    log.write(Level::Info, QStringLiteral("server listening"),
              {{QStringLiteral("address"), QStringLiteral("127.0.0.1")},
               {QStringLiteral("port"), port},
               {QStringLiteral("env"), nodeEnv},
               {QStringLiteral("dataDir"), dataDir},
               {QStringLiteral("buildNumber"), VANDRIL_DEMO_BUILD_NUMBER}});
    std::printf("Vandril server listening on http://127.0.0.1:%u\n", static_cast<unsigned>(port));
    // launchd hands us a file, not a terminal: without the flush the line
    // would only appear when the buffer fills.
    std::fflush(stdout);

    // The delay counts from here, after a successful start. A value of 0 fires as soon as the
    // event loop runs.
    if (faults.faults.crashAfterMs) {
        const int delay = *faults.faults.crashAfterMs;
        QTimer::singleShot(delay, &app, [&log, delay] {
            log.write(Level::Fatal, QStringLiteral("aborting after %1 ms (crashAfterMs fault)").arg(delay));
            // abort() ends the process by a signal, so the closing log line below is not written.
            // The fatal line goes out first because write() flushes the file before it returns.
            std::abort();
        });
    }

    const int status = app.exec();
    log.write(Level::Info, QStringLiteral("server stopped"));
    return status;
}
