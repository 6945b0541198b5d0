#include "cli/cli_front.h"

#include "cli/cli_logs.h"
#include "cli/cli_service.h"
#include "platform/bundle_info.h"
#include "platform/bundle_module.h"
#include "shared/translations.h"

#include <QCoreApplication>

#include <unistd.h>

namespace vandril::app {

void printTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

namespace {

// The organisation and application names the preferences are found under.
void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vandril"));
    QCoreApplication::setApplicationName(QStringLiteral("Vandril"));
}

CommandLine parsedCommandLine()
{
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return parseCommandLine(arguments);
}

} // namespace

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
        return printLog(*command.file, command.follow, logs::LogFilter(command.minimumLevel, command.grep),
                        ::isatty(STDOUT_FILENO) == 1);
    default:
        return std::nullopt;
    }
}

int runCommandLineFront(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    installTranslations(application, platform::BundleInfo::current().bundlePath);
    nameApplication();
    const CommandLine command = parsedCommandLine();
    if (const std::optional<int> status = runWithoutService(command))
        return *status;
    const platform::ModuleFunction loaded = platform::loadModuleFunction(
        platform::bundleModulePath(platform::BundleInfo::current().bundlePath, QLatin1String(kServiceCommandsModule)),
        kServiceCommandsEntry);
    if (!loaded.function) {
        printTo(stderr, QStringLiteral("vandril-companion: cannot load the service commands: %1\n").arg(loaded.problem));
        return kExitFailure;
    }
    using Run = int (*)(const CommandLine*);
    return reinterpret_cast<Run>(loaded.function)(&command);
}

} // namespace vandril::app
