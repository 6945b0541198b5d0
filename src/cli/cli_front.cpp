/*
 * Runs the command executable: it sets up the Qt application, its language and names, parses the
 * arguments and then picks one of two routes. Help, version, usage errors and a log file given by
 * name are finished here by runWithoutService. Its nullopt means that the service is needed, and
 * only then is the bundle's command module loaded and its entry point called with the parsed
 * command. Either way the result is the process's exit status.
 */
#include "cli/cli_front.h"

#include "cli/cli_logs.h"
#include "cli/cli_service.h"
#include "platform/bundle_info.h"
#include "platform/bundle_module.h"
#include "shared/translations.h"

#include <QCoreApplication>

#include <algorithm>

#include <unistd.h>

namespace vandril::app {

bool messagesStayEnglish(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang)
{
    // A variable that is set but empty counts as unset, so the next one decides.
    const QByteArray& locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    // "C.UTF-8", "POSIX@euro": the name before the encoding and modifier.
    qsizetype end = locale.size();
    // The earlier separator wins: "de_DE.UTF-8@euro" has them at 5 and 11, so the name is "de_DE".
    for (const char separator : {'.', '@'}) {
        if (const qsizetype at = locale.indexOf(separator); at >= 0)
            end = std::min(end, at);
    }
    const QByteArrayView name = QByteArrayView(locale).first(end);
    return name.isEmpty() || name == "C" || name == "POSIX";
}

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
        // Without a file the log's path depends on the service's state, so the command goes on to
        // the module.
        if (!command.file)
            return std::nullopt;
        // Following a regular file runs the event loop, so a QCoreApplication must exist by now.
        // Colour is used only when standard output is a terminal.
        return printLog(*command.file, command.follow, logs::LogFilter(command.minimumLevel, command.grep),
                        ::isatty(STDOUT_FILENO) == 1);
    default:
        return std::nullopt;
    }
}

int runCommandLineFront(int argc, char** argv)
{
    // The order matters: the translations are installed into this object and the arguments are
    // read from it, and parsing already produces translated error messages.
    QCoreApplication application(argc, argv);
    if (!messagesStayEnglish(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")))
        installTranslations(application, platform::BundleInfo::current().bundlePath);
    nameApplication();
    const CommandLine command = parsedCommandLine();
    if (const std::optional<int> status = runWithoutService(command))
        return *status;
    const platform::ModuleFunction loaded = platform::loadModuleFunction(
        platform::bundleModulePath(platform::BundleInfo::current().bundlePath, QLatin1String(kServiceCommandsModule)),
        kServiceCommandsEntry);
    if (!loaded.function) {
        printTo(
            stderr,
            QStringLiteral("vandril-companion: ")
                + QCoreApplication::translate("CommandLine", "cannot load the service commands: %1").arg(loaded.problem)
                + u'\n');
        return kExitFailure;
    }
    using Run = int (*)(const CommandLine*);
    // The cast is unchecked, so this type must match the module's entry point exactly. `command`
    // stays owned here and lives until the call returns.
    return reinterpret_cast<Run>(loaded.function)(&command);
}

} // namespace vandril::app
