#include "cli/cli_main.h"

#include "cli/cli_arguments.h"
#include "cli/cli_front.h"
#include "cli/cli_logs.h"
#include "cli/cli_service.h"
#include "platform/detach.h"
#include "service/service_controller.h"
#include "shared/app_settings.h"
#include "shared/service_log_paths.h"
#include "shared/system_platform.h"
#include "supervisor/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace vandril::app {

namespace {

// Our own manager's job, read in this process: a command that only looks
// would otherwise spend most of its run starting the manager's tool.
platform::ProcessResult listInProcess(const QString& label)
{
    const launchctl::CapturedRun run = launchctl::listInProcess(label);
    return {platform::joinProcessOutput(run.standardOutput.toUtf8(), run.standardError.toUtf8()), run.status};
}

// The same platform services the tray application gives its controller.
// Nothing starts by itself: no launch sequence, no poll loop.
struct HeadlessService {
    SystemPlatform platform{&listInProcess};
    std::unique_ptr<service::ServiceController> controller;

    HeadlessService()
    {
        service::ServiceEnvironment environment = platform.serviceEnvironment();
        environment.startLaunchSequence = false;
        environment.startPollLoop = false;
        controller = std::make_unique<service::ServiceController>(environment);
    }
};

// The service's own log, found where the service's state says.
int runServiceLog(const CommandLine& command)
{
    QString path;
    {
        const HeadlessService service;
        const logs::LogTailer::PathProvider pathOf = serviceLogPaths(*service.controller);
        logs::LogTailer::Source source = command.source;
        if (!command.sourceChosen)
            source = logs::openingSource([&pathOf](logs::LogTailer::Source candidate) { return logs::hasLogContent(pathOf(candidate)); });
        path = pathOf(source);
        // Said on standard error, so that what goes to a pipe is the log alone.
        if (source != command.source) {
            printTo(
                stderr,
                QStringLiteral("vandril-companion: ")
                    + QCoreApplication::translate("CommandLine", "the server log %1 is missing or empty; showing %2")
                          .arg(pathOf(command.source), path)
                    + u'\n');
        }
    }
    return printLog(path, command.follow, logs::LogFilter(command.minimumLevel, command.grep),
                    ::isatty(STDOUT_FILENO) == 1);
}

int runService(const CommandLine& command)
{
    HeadlessService service;
    CommandOutput output;
    output.out = [](const QString& line) { printTo(stdout, line + u'\n'); };
    output.err = [](const QString& line) { printTo(stderr, line + u'\n'); };
    int status = kExitFailure;
    // The address the tray application would open, kept on the service's port
    // as it keeps it.
    AppSettings settings(service.platform.preferences);
    settings.followService(service.controller->state());
    const auto run = [](const CommandLine& command, service::ServiceController& controller, CommandOutput output,
                        QUrl serverURL, int& status) -> QCoro::Task<> {
        status = co_await runServiceCommand(command, controller, std::move(output), std::move(serverURL));
        QCoreApplication::exit(status);
    };
    // Started from the event loop, so that exit() always finds it running.
    QMetaObject::invokeMethod(
        service.controller.get(),
        [&] { platform::detach(run(command, *service.controller, output, settings.serverURL(), status)); },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    return status;
}

} // namespace

int runCommand(const CommandLine& command)
{
    if (const std::optional<int> status = runWithoutService(command))
        return *status;
    if (command.action == CommandLine::Action::logs)
        return runServiceLog(command);
    return runService(command);
}

} // namespace vandril::app
