/*
 * Carries out the service commands and turns each outcome into an exit status. runServiceCommand
 * picks the operation, which drives the controller and then judges the result by the state the
 * controller holds afterwards. Starting and installing both end in startOutcome, which wants an
 * answer from the server and not just a running process. Restart is a stop followed by a start,
 * and the start happens only if the stop succeeded.
 */
#include "cli/cli_service.h"

#include "service/job_notes.h"
#include "service/service_controller.h"

#include <QCoreApplication>

namespace vandril::app {

namespace {

using Action = CommandLine::Action;

constexpr double kHealthWaitSeconds = 2.5;
// As long as the first-run greeting waits for a new server.
constexpr double kStartHealthSeconds = 30.0;

// The status lines' names and their one-word values (yes, no, unknown,
// none, the port, the manager's name) stay in English whatever the locale:
// scripts read them. The sentences after them are for people.
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The first six lines are printed in every case, with a word such as "unknown" or "none" where
// there is no value; Masked and Overridden appear only when they apply.
QCoro::Task<int> status(service::ServiceController& controller, const CommandOutput& output, QUrl serverURL)
{
    // A server that hangs (stopped with SIGSTOP, say) runs but serves nothing.
    const bool responding = co_await controller.refreshStatusAndHealth(kHealthWaitSeconds);
    const bool installed = controller.state().installed;
    const bool running = controller.state().running;
    // Whether the server runs is then unknown: the last word is no answer.
    const service::ServiceState& state = controller.state();
    const bool answers = state.managerAnswers;
    QString error = answers ? controller.lastErrorForStatus()
                            : QCoreApplication::translate("ServiceCommand", "The service manager does not answer.");
    if (error.isEmpty() && !responding)
        error = QCoreApplication::translate("ServiceCommand", "The server does not answer on port %1.")
                    .arg(controller.state().port);
    output.out(QStringLiteral("Installed:  ") + yesNo(installed));
    if (answers)
        output.out(QStringLiteral("Running:    ") + yesNo(running)
                   + (responding ? QString() : QStringLiteral(", not responding"))
                   + (state.masked ? QStringLiteral(", masked") : QString()));
    else
        output.out(QStringLiteral("Running:    unknown"));
    output.out(QStringLiteral("Port:       ") + QString::number(controller.state().port));
    output.out(QStringLiteral("URL:        ") + serverURL.toString());
    output.out(QStringLiteral("Last error: ") + (error.isEmpty() ? QStringLiteral("none") : error));
    output.out(QStringLiteral("Manager:    ") + controller.serviceManager()->name()
               + (answers ? QString() : QStringLiteral(" (does not answer)")));
    if (state.masked)
        output.out(QStringLiteral("Masked:     ") + service::maskedText(controller.serviceManager()->name()));
    if (!state.overriddenBy.isEmpty())
        output.out(QStringLiteral("Overridden: ") + service::overriddenText(state.overriddenBy));
    // The order of these checks decides the status. An installed service with a silent manager
    // gives 6 before `running` is looked at. A service that does not run then gives 3 if installed
    // and 4 if not. One that runs gives 0 or 5 by its health: installed, running and silent on its
    // port ends in 5.
    if (installed && !answers)
        co_return kExitManagerNotAnswering;
    if (!running)
        co_return installed ? kExitStopped : kExitNotInstalled;
    co_return responding ? kExitSuccess : kExitNotResponding;
}

int notInstalled(const CommandOutput& output)
{
    output.err(QCoreApplication::translate("ServiceCommand",
                                           "The Vandril service is not installed. Run 'vandril-companion start "
                                           "--install' to install the built-in server."));
    return kExitNotInstalled;
}

// A process that runs is not yet a server: it must answer, as the panel
// asks of it before it says "Running".
QCoro::Task<int> startOutcome(service::ServiceController& controller, const CommandOutput& output)
{
    // A silent manager and a stopped process share this branch and its message but not the status:
    // 6 for the first, 1 for the second.
    if (!controller.state().managerAnswers || !controller.state().running) {
        const QString error = controller.state().lastError;
        output.err(error.isEmpty() ? QCoreApplication::translate("ServiceCommand", "The Vandril service did not start.")
                                   : error);
        co_return controller.state().managerAnswers ? kExitFailure : kExitManagerNotAnswering;
    }
    const QString port = QString::number(controller.state().port);
    // Only a running process gets this far, so a false answer gives 5 and not 1: the service
    // started, but its server did not respond.
    if (!co_await controller.waitForHealth(kStartHealthSeconds)) {
        QString error = QCoreApplication::translate(
                            "ServiceCommand", "The Vandril service runs but the server does not answer on port %1.")
                            .arg(port);
        if (const QString overridden = controller.state().overriddenBy; !overridden.isEmpty())
            error += u' ' + service::overriddenText(overridden);
        output.err(error);
        co_return kExitNotResponding;
    }
    output.out(QCoreApplication::translate("ServiceCommand", "Running on port %1").arg(port));
    co_return kExitSuccess;
}

// An installed service is started whatever `install` says, so repeating the command with --install
// does not install again. The flag counts only when nothing is installed.
QCoro::Task<int> start(service::ServiceController& controller, bool install, const CommandOutput& output)
{
    if (controller.state().installed) {
        output.err(QCoreApplication::translate("ServiceCommand", "Starting the Vandril service\u2026"));
        co_await controller.start();
        co_return co_await startOutcome(controller, output);
    }
    if (!install)
        co_return notInstalled(output);
    const auto executable = controller.builtInServerExecutable();
    if (!executable) {
        output.err(QCoreApplication::translate("ServiceCommand", "No built-in Vandril server in %1")
                       .arg(controller.bundle().bundlePath));
        co_return kExitFailure;
    }
    output.err(QCoreApplication::translate("ServiceCommand", "Installing the built-in server\u2026"));
    // No controller.start() follows: startOutcome judges the state that install leaves, so the
    // command succeeds only if install has also got the service running.
    const auto installed = co_await controller.install(*executable);
    if (!installed) {
        output.err(installed.error().message);
        co_return kExitFailure;
    }
    co_return co_await startOutcome(controller, output);
}

QCoro::Task<int> stop(service::ServiceController& controller, const CommandOutput& output)
{
    output.err(QCoreApplication::translate("ServiceCommand", "Stopping the Vandril service\u2026"));
    co_await controller.stop();
    // Checked before `running`, which says nothing certain while the manager is silent; "Stopped"
    // could then be untrue.
    if (!controller.state().managerAnswers) {
        output.err(QCoreApplication::translate("ServiceCommand", "The service manager does not answer."));
        co_return kExitManagerNotAnswering;
    }
    if (controller.state().running) {
        output.err(QCoreApplication::translate("ServiceCommand", "The Vandril service is still running."));
        co_return kExitFailure;
    }
    // The stop found our server still answering on its port.
    if (const QString error = controller.state().lastError; !error.isEmpty()) {
        output.err(error);
        co_return kExitFailure;
    }
    output.out(QCoreApplication::translate("ServiceCommand", "Stopped"));
    co_return kExitSuccess;
}

} // namespace

// `output` is taken by value and lives in this coroutine's frame. The operations hold it by
// reference, which stays valid because each one is awaited here.
QCoro::Task<int> runServiceCommand(const CommandLine& command, service::ServiceController& controller,
                                   CommandOutput output, QUrl serverURL)
{
    switch (command.action) {
    case Action::status:
        co_return co_await status(controller, output, std::move(serverURL));
    case Action::start:
        co_return co_await start(controller, command.install, output);
    case Action::stop:
        if (!controller.state().installed)
            co_return notInstalled(output);
        co_return co_await stop(controller, output);
    case Action::restart: {
        if (!controller.state().installed)
            co_return notInstalled(output);
        // A failed stop ends the restart with the stop's own status, 1 or 6, and nothing is
        // started.
        const int stopped = co_await stop(controller, output);
        if (stopped != kExitSuccess)
            co_return stopped;
        // `false` keeps a restart from installing: start looks at the installed state again and
        // ends with 4 if the service is gone by then.
        co_return co_await start(controller, false, output);
    }
    // Any other action ends with 2 and prints nothing.
    default:
        co_return kExitUsage;
    }
}

} // namespace vandril::app
