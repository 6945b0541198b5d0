/*
 * Checks how words from a command line become a `CommandLine` value, and how the help, the usage
 * text and the choice of message language behave. A test hands a list of words to
 * `parseCommandLine` and compares the action, options and error text that come back; none of the
 * commands is run. A mistake is returned as `Action::invalid` with a message in `error`, not
 * thrown. The language test passes locale values as plain arguments, so the environment of the
 * process plays no part in it.
 */
#include "bracketing_translator.h"
#include "cli/cli_arguments.h"
#include "cli/cli_front.h"

#include <gtest/gtest.h>

using vandril::app::CommandLine;
using vandril::app::parseCommandLine;
using Action = CommandLine::Action;
using Source = vandril::logs::LogTailer::Source;
using vandril::logs::LogLevel;

namespace {

// Cuts at spaces and drops empty pieces, so "" gives an empty list, the case of no arguments.
// There is no quoting: a value with a space in it cannot be written in these tables.
QStringList split(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(CommandLineArguments, AcceptedCommands)
{
    struct Case {
        const char* arguments;
        Action action;
    };
    // Help wins over a command that stands before it: "status --help" gives `help`, not `status`.
    const Case cases[] = {
        {"--help", Action::help},
        {"-h", Action::help},
        {"status --help", Action::help},
        {"--version", Action::version},
        {"-v", Action::version},
        {"status", Action::status},
        {"start", Action::start},
        {"start --install", Action::start},
        {"stop", Action::stop},
        {"restart", Action::restart},
        {"logs", Action::logs},
        {"logs -", Action::logs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLine line = parseCommandLine(split(c.arguments));
        EXPECT_EQ(line.action, c.action) << line.error.toStdString();
    }
}

TEST(CommandLineArguments, LogsOptions)
{
    const CommandLine line = parseCommandLine(split("logs --follow --source stderr --level WARN --grep timeout"));
    ASSERT_EQ(line.action, Action::logs) << line.error.toStdString();
    EXPECT_TRUE(line.follow);
    EXPECT_EQ(line.source, Source::stderr);
    EXPECT_EQ(line.minimumLevel, LogLevel::warn);
    EXPECT_EQ(line.grep, QStringLiteral("timeout"));
    EXPECT_FALSE(line.file.has_value());

    // Options after the file, and "-" as a file.
    const CommandLine piped = parseCommandLine(split("logs - -f --level=error"));
    ASSERT_EQ(piped.action, Action::logs) << piped.error.toStdString();
    EXPECT_EQ(piped.file, QStringLiteral("-"));
    EXPECT_TRUE(piped.follow);
    EXPECT_EQ(piped.minimumLevel, LogLevel::error);

    // With just a path, the other options keep their defaults: the server log as source, `trace`
    // as the lowest level, and no following.
    const CommandLine plain = parseCommandLine(split("logs /tmp/server.log"));
    EXPECT_EQ(plain.file, QStringLiteral("/tmp/server.log"));
    EXPECT_EQ(plain.source, Source::server);
    EXPECT_EQ(plain.minimumLevel, LogLevel::trace);
    EXPECT_FALSE(plain.follow);

    EXPECT_TRUE(parseCommandLine(split("start --install")).install);
    EXPECT_FALSE(parseCommandLine(split("start")).install);
}

TEST(CommandLineArguments, ErrorsAreOneLine)
{
    struct Case {
        const char* arguments;
        const char* error;
    };
    // An option without a command counts as a missing command: "--install" alone is answered with
    // "no command given", not with the rule that it belongs to `start`.
    const Case cases[] = {
        {"", "no command given"},
        {"--install", "no command given"},
        {"launch", "unknown command 'launch'"},
        {"--bogus", "Unknown option 'bogus'."},
        {"status extra", "unexpected argument 'extra'"},
        {"logs a b", "unexpected argument 'b'"},
        {"status --follow", "--follow is only for 'logs'"},
        {"stop --grep x", "--grep is only for 'logs'"},
        {"logs --install", "--install is only for 'start'"},
        {"logs --source syslog", "unknown source 'syslog' (server, stdout or stderr)"},
        {"logs --level loud", "unknown level 'loud' (trace, debug, info, warn, error or fatal)"},
        {"logs --source stdout file.log", "--source and a file cannot be used together"},
        {"logs --level", "Missing value after '--level'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLine line = parseCommandLine(split(c.arguments));
        EXPECT_EQ(line.action, Action::invalid);
        EXPECT_EQ(line.error, QString::fromUtf8(c.error));
        EXPECT_FALSE(line.error.contains(u'\n'));
    }
}

// Scripts branch on the status's exit codes: every one of them is in the help.
TEST(CommandLineArguments, HelpListsEveryExitStatusOfStatus)
{
    // The help may break a phrase over two lines. `simplified()` turns each run of white space
    // into one space, so "4 when not installed" is found wherever the text is wrapped.
    const QString help = vandril::app::commandLineHelp().simplified();
    for (const char* status :
         {"0 when running", "3 when stopped", "4 when not installed", "5 when running but not answering"}) {
        SCOPED_TRACE(status);
        EXPECT_TRUE(help.contains(QString::fromUtf8(status))) << help.toStdString();
    }
}

TEST(CommandLineLanguage, TheCLocaleKeepsMessagesInEnglishWhateverLanguageAsks)
{
    // The first value that is not empty decides, in the order LC_ALL, LC_MESSAGES, LANG: "C" in
    // LC_ALL beats a German LANG, and a German LC_MESSAGES beats "C" in LANG. If the three are
    // empty, messages are English. A suffix such as ".UTF-8" does not matter, but the name before
    // it must be C or POSIX: "Ca_ES" only begins with the same letter.
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool english;
    } cases[] = {
        {"", "", "", true},
        {"C", "", "de_DE.UTF-8", true},
        {"C.UTF-8", "", "de_DE.UTF-8", true},
        {"POSIX", "de_DE.UTF-8", "de_DE.UTF-8", true},
        {"", "C", "de_DE.UTF-8", true},
        {"", "", "C.utf8", true},
        {"", "", "de_DE.UTF-8", false},
        {"", "de_DE.UTF-8", "C", false},
        {"de_DE@euro", "", "C", false},
        {"Ca_ES", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcAll << " | " << c.lcMessages << " | " << c.lang);
        EXPECT_EQ(vandril::app::messagesStayEnglish(c.lcAll, c.lcMessages, c.lang), c.english);
    }
}

// The synopsis is what a user types: a language changes the word before it
// and the indent that lines up with that word, never the commands.
TEST(CommandLineLanguage, OnlyTheWordBeforeTheSynopsisIsTranslated)
{
    const QString english = vandril::app::commandLineUsage();
    EXPECT_EQ(english,
              QString::fromUtf8(
                  "Usage: vandril-companion [--help] [--version]\n"
                  "       vandril-companion status\n"
                  "       vandril-companion start [--install]\n"
                  "       vandril-companion stop\n"
                  "       vandril-companion restart\n"
                  "       vandril-companion logs [--follow] [--source server|stdout|stderr] [--level LEVEL] [--grep "
                  "TEXT] [FILE|-]\n"));

    // The translator lives only inside the lambda, so just this call runs with it; `english` was
    // taken before.
    const QString translated = [] {
        const vandril::test::BracketingTranslator translator;
        return vandril::app::commandLineUsage();
    }();

    const QStringList englishLines = english.split(u'\n');
    const QStringList lines = translated.split(u'\n');
    // The loop below indexes both lists with one counter, so unequal lengths have to end the test
    // here.
    ASSERT_EQ(lines.size(), englishLines.size());
    // "Usage:" has six characters, which `mid(6)` cuts off. "[Usage:]" has eight, and the
    // difference is the two extra spaces expected on the later lines.
    EXPECT_EQ(lines.first(), QStringLiteral("[Usage:]") + englishLines.first().mid(6));
    // The others keep their commands and move two characters right, with the word.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(englishLines.at(i).toStdString());
        // The text ends with a line feed, so the last piece of the split is empty and gets no
        // indent.
        EXPECT_EQ(lines.at(i), englishLines.at(i).isEmpty() ? QString() : QStringLiteral("  ") + englishLines.at(i));
    }
}
