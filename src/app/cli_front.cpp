/*
 * Runs a command line in two stages: commands that need no service are answered here, and the rest
 * go to a module loaded at run time. runCommandLineFront parses the arguments and asks
 * runWithoutService for an exit status; an empty optional means the command was not handled. Only
 * then is the module's entry function looked up and given the parsed command, so help, version and
 * usage errors work even if the module cannot be loaded.
 */
#include "app/cli_front.h"

#include "app/cli_logs.h"
#include "app/cli_service.h"
#include "platform/bundle_exec.h"

#include <QCoreApplication>

#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace vandril::app {

void printTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vandril"));
    QCoreApplication::setApplicationName(QStringLiteral("Vandril"));
}

CommandLine parsedCommandLine()
{
    // Needs a living QCoreApplication: without one the list is empty and removeFirst() has no
    // program name to drop.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return parseCommandLine(arguments);
}

std::optional<int> runWithoutService(const CommandLine& command)
{
    switch (command.action) {
    case CommandLine::Action::help:
        printTo(stdout, commandLineHelp());
        return kExitSuccess;
    case CommandLine::Action::version:
        printTo(stdout, versionText() + u'\n');
        return kExitSuccess;
    case CommandLine::Action::invalid:
        printTo(stderr, QStringLiteral("vandril-companion: ") + command.error + u'\n' + commandLineUsage());
        return kExitUsage;
    case CommandLine::Action::logs:
        if (!command.file)
            return std::nullopt;
        // Colour depends on standard output being a terminal, so piped or redirected text carries
        // no escape codes.
        return printLog(*command.file, command.follow, logs::LogFilter(command.minimumLevel, command.grep),
                        ::isatty(STDOUT_FILENO) == 1);
    default:
        return std::nullopt;
    }
}

int runCommandLineFront(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    nameApplication();
    const CommandLine command = parsedCommandLine();
    if (const std::optional<int> status = runWithoutService(command))
        return *status;
    const std::string path = platform::bundleFile(kServiceCommandsModule);
    void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Run = int (*)(const CommandLine*);
    // dlsym checks no types, so the entry's real signature must match Run. A missing bundle, a
    // failed load and an absent symbol all leave this null and share the error branch below.
    const auto run = module == nullptr ? nullptr : reinterpret_cast<Run>(::dlsym(module, kServiceCommandsEntry));
    if (run == nullptr) {
        const char* why = path.empty() ? "the bundle was not found" : ::dlerror();
        printTo(stderr, QStringLiteral("vandril-companion: cannot load the service commands: %1\n")
                            .arg(QString::fromLocal8Bit(why != nullptr ? why : "unknown error")));
        return kExitFailure;
    }
    // Never unloaded: its objects may outlive this call in Qt's registries.
    return run(&command);
}

} // namespace vandril::app
