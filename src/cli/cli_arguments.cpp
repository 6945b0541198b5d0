/*
 * Turns the words after the program name into a CommandLine value and builds the help, usage and
 * version texts. parseCommandLine checks in a fixed order: syntax, help, version, command name,
 * options that belong to another command, surplus arguments, and last the values that `logs`
 * takes. The first problem found ends the parse with an `invalid` result that carries a one-line
 * message. Nothing here prints or exits, and the messages go through the translator, so
 * translations must be installed before parsing.
 */
#include "cli/cli_arguments.h"

#include "platform/bundle_info.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace vandril::app {

namespace {

using Action = CommandLine::Action;

// The match is exact and case-sensitive. Help, version and invalid have no word here, so a plain
// "help" is an unknown command and only the option works.
std::optional<Action> actionFromName(const QString& name)
{
    if (name == u"status")
        return Action::status;
    if (name == u"start")
        return Action::start;
    if (name == u"stop")
        return Action::stop;
    if (name == u"restart")
        return Action::restart;
    if (name == u"logs")
        return Action::logs;
    return std::nullopt;
}

// Both sides are lowered, so "WARN" and "warn" give the same level. The accepted names come from
// logs::label, but the list of them in parseCommandLine's error message is written by hand and
// must be kept in step.
std::optional<logs::LogLevel> levelFromName(const QString& name)
{
    const QString lower = name.toLower();
    for (const logs::LogLevel level : {logs::LogLevel::trace, logs::LogLevel::debug, logs::LogLevel::info,
                                       logs::LogLevel::warn, logs::LogLevel::error, logs::LogLevel::fatal}) {
        if (lower == logs::label(level).toLower())
            return level;
    }
    // "warning" is what most people type.
    if (lower == u"warning")
        return logs::LogLevel::warn;
    return std::nullopt;
}

// Starts from a fresh CommandLine, so options read before the error was found do not reach the
// caller.
CommandLine invalid(QString error)
{
    CommandLine line;
    line.action = Action::invalid;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // A single dash before a word reads as a long option: "-follow" equals "--follow". The price
    // is that short options cannot be bundled, so "-fh" is an unknown option named "fh".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options after the command belong to it: "logs --follow" and
    // "--follow logs" both work, and a file named "-" stays a file.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Descriptions stay empty because commandLineHelp() has its own text. Where there are two
    // names the long one comes last: the ownership check below prints names().constLast() after
    // "--".
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption install(QStringLiteral("install"), QString());
    const QCommandLineOption follow({QStringLiteral("f"), QStringLiteral("follow")}, QString());
    // The third argument, a value name, is what makes an option take a value; without it `--source
    // stdout` would leave "stdout" as a positional argument. A missing value is then a parse
    // error.
    const QCommandLineOption source(QStringLiteral("source"), QString(), QStringLiteral("source"));
    const QCommandLineOption level(QStringLiteral("level"), QString(), QStringLiteral("level"));
    const QCommandLineOption grep(QStringLiteral("grep"), QString(), QStringLiteral("text"));
    parser.addOptions({help, version, install, follow, source, level, grep});

    // The parser wants the program name first.
    if (!parser.parse(QStringList{QStringLiteral("vandril-companion")} + arguments))
        return invalid(parser.errorText());

    CommandLine line;
    // Help wins over version, and both win over anything wrong with the command: "--help nonsense"
    // still shows the help. An unknown option has already failed in parse(), even next to --help.
    if (parser.isSet(help)) {
        line.action = Action::help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::version;
        return line;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return invalid(QCoreApplication::translate("CommandLine", "no command given"));
    const auto action = actionFromName(positional.constFirst());
    if (!action)
        return invalid(QCoreApplication::translate("CommandLine", "unknown command '%1'").arg(positional.constFirst()));
    line.action = *action;

    // Gives the message when the option is set for a command other than its owner, else nullopt.
    // For "status --follow" it reads "--follow is only for 'logs'".
    const auto onlyFor = [&](const QCommandLineOption& option, Action owner, const QString& ownerName) {
        return parser.isSet(option) && line.action != owner
            ? std::optional<QString>(QCoreApplication::translate("CommandLine", "--%1 is only for '%2'")
                                         .arg(option.names().constLast(), ownerName))
            : std::nullopt;
    };
    for (const auto* option : {&follow, &source, &level, &grep}) {
        if (auto error = onlyFor(*option, Action::logs, QStringLiteral("logs")))
            return invalid(*error);
    }
    if (auto error = onlyFor(install, Action::start, QStringLiteral("start")))
        return invalid(*error);
    // Can be true only for `start`, since the check above has turned away the other commands.
    line.install = parser.isSet(install);

    // The count includes the command itself, and only `logs` takes one argument more, its file.
    // The same number is the index of the first surplus word: "stop now" has 2 words with 1
    // allowed, so at(1) names "now"; "logs a b" names "b".
    const qsizetype allowed = line.action == Action::logs ? 2 : 1;
    if (positional.size() > allowed)
        return invalid(
            QCoreApplication::translate("CommandLine", "unexpected argument '%1'").arg(positional.at(allowed)));
    // The other commands are complete here; their log fields keep the defaults.
    if (line.action != Action::logs)
        return line;

    line.follow = parser.isSet(follow);
    if (positional.size() == 2)
        line.file = positional.at(1);
    if (parser.isSet(source)) {
        // A source picks one of the service's own logs, which means nothing once a file is named.
        if (line.file)
            return invalid(QCoreApplication::translate("CommandLine", "--source and a file cannot be used together"));
        const auto chosen = logs::sourceFromRawValue(parser.value(source));
        if (!chosen)
            return invalid(QCoreApplication::translate("CommandLine", "unknown source '%1' (server, stdout or stderr)")
                               .arg(parser.value(source)));
        line.source = *chosen;
        // Needed because `source` alone cannot tell an explicit "--source server" from the
        // default, which has the same value.
        line.sourceChosen = true;
    }
    // Without the option the level stays at trace, the lowest one. When it is given twice, value()
    // returns the last.
    if (parser.isSet(level)) {
        const auto chosen = levelFromName(parser.value(level));
        if (!chosen)
            return invalid(QCoreApplication::translate("CommandLine",
                                                       "unknown level '%1' (trace, debug, info, warn, error or fatal)")
                               .arg(parser.value(level)));
        line.minimumLevel = *chosen;
    }
    // Empty when --grep is absent, as the option has no default value.
    line.grep = parser.value(grep);
    return line;
}

QString commandLineUsage()
{
    // Commands and options are typed the same in every language: only the
    // word before them is translated, and the lines below it line up with
    // whatever it becomes.
    static constexpr const char* kSynopsis[] = {
        "vandril-companion [--help] [--version]",
        "vandril-companion status",
        "vandril-companion start [--install]",
        "vandril-companion stop",
        "vandril-companion restart",
        "vandril-companion logs [--follow] [--source server|stdout|stderr] [--level LEVEL] [--grep TEXT] [FILE|-]",
    };
    // The space is added outside the translated word, so a translation cannot lose it. In English
    // the prefix is 7 characters long, and each later line is indented by 7 spaces.
    const QString usage = QCoreApplication::translate("CommandLine", "Usage:") + u' ';
    const QString indent(usage.size(), u' ');
    QString text;
    for (const char* line : kSynopsis)
        text += (text.isEmpty() ? usage : indent) + QLatin1String(line) + u'\n';
    return text;
}

// The leading "\n" of the translated part leaves a blank line after the usage. A new option has to
// be added by hand here, in the synopsis and in the parser.
QString commandLineHelp()
{
    return commandLineUsage()
        + QCoreApplication::translate("CommandLine",
                                      "\n"
                                      "Without arguments, starts the Vandril companion in the tray, which needs a\n"
                                      "graphical session; the commands below work without one.\n"
                                      "\n"
                                      "Commands:\n"
                                      "  status          Show whether the Vandril service is installed and running.\n"
                                      "                  Exits 0 when running, 3 when stopped, 4 when not installed,\n"
                                      "                  5 when running but not answering, 6 when the service\n"
                                      "                  manager does not answer.\n"
                                      "  start           Start the service. With --install, install the built-in\n"
                                      "                  server first when no service is installed.\n"
                                      "  stop            Stop the service.\n"
                                      "  restart         Stop the service, then start it again.\n"
                                      "  logs            Print the service's log, one readable line per entry.\n"
                                      "                  With FILE (or - for standard input), format that JSON-lines\n"
                                      "                  log instead.\n"
                                      "\n"
                                      "Options for logs:\n"
                                      "  -f, --follow    Keep printing lines as they are written.\n"
                                      "  --source NAME   server (default), stdout or stderr.\n"
                                      "  --level LEVEL   Hide lines below trace, debug, info, warn, error or fatal.\n"
                                      "  --grep TEXT     Show only lines containing TEXT, ignoring case.\n"
                                      "\n"
                                      "  -h, --help      Show this help.\n"
                                      "  -v, --version   Show the version.\n"
                                      "\n"
                                      "See vandril-companion(1) for more.\n");
}

QString versionText()
{
    // Both values go into one arg() call, so a "%2" inside the first would not be replaced. There
    // is no line feed at the end; the caller adds it.
    return QStringLiteral("vandril-companion %1 (build %2)")
        .arg(platform::BundleInfo::compiledShortVersion(), platform::BundleInfo::compiledBuildNumber());
}

} // namespace vandril::app
