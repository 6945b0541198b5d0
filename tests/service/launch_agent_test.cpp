/*
 * Pins down how a LaunchAgent property list is built, merged, parsed and edited, first as
 * dictionaries in memory and then as files. makeLaunchAgentDictionary turns what was there into
 * what gets written; launchAgentOf, parseLaunchAgent and readLaunchAgent turn a dictionary, bytes
 * or a file back into a LaunchAgent value. Several tests feed the result of one side to the other,
 * or to platform::parseLaunchJob, so that writer and readers keep to the same rules. The file
 * tests work mostly below the fixture's home folder, and their steps build on the files left by
 * the steps before, so their order matters.
 */
#include "service_fixture.h"

#include <QDir>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace vandril;
using namespace vandril::test;
using namespace vandril::service;

namespace {

// The dictionary tests pass these folders around and compare them as text; nothing here creates
// them.
const QString kHome = QStringLiteral("/home/ada");
// Built from kHome during static initialisation, which runs from top to bottom within one source
// file, so kHome has to stay above this line.
const QString kDefaultData = kHome + QStringLiteral("/.local/share/Vandril");
const QString kLogs = kHome + QStringLiteral("/.local/state/Vandril");

// A missing key, or a value that is not a dictionary, comes back as an empty map, so a test
// comparing the result fails with a readable difference instead of stopping.
QVariantMap env(const QVariantMap& dictionary)
{
    return dictionary.value(QStringLiteral("EnvironmentVariables")).toMap();
}

} // namespace

// With no earlier agent to merge, every value must come from the defaults or from the arguments.
TEST(LaunchAgentDictionary, FreshDictionaryHasExactlyTheEightKeys)
{
    // nullopt means there is no earlier LaunchAgent, which is the first-install case.
    const QVariantMap d = makeLaunchAgentDictionary(std::nullopt, QStringLiteral("com.vandril.app"),
                                                    QStringLiteral("/Apps/V/server"), kDefaultData, kLogs);
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical. Comparing the whole
    // list catches an extra key as well as a missing one.
    EXPECT_EQ(d.keys(), (QStringList{QStringLiteral("EnvironmentVariables"), QStringLiteral("KeepAlive"),
                                     QStringLiteral("Label"), QStringLiteral("ProgramArguments"),
                                     QStringLiteral("RunAtLoad"), QStringLiteral("StandardErrorPath"),
                                     QStringLiteral("StandardOutPath"), QStringLiteral("WorkingDirectory")}));
    EXPECT_EQ(d.value(QStringLiteral("Label")), QStringLiteral("com.vandril.app"));
    EXPECT_EQ(d.value(QStringLiteral("ProgramArguments")).toList(), QVariantList{QStringLiteral("/Apps/V/server")});
    EXPECT_EQ(d.value(QStringLiteral("WorkingDirectory")), kDefaultData);
    // PORT is the text 8080 and not a number, because an environment holding a number makes the
    // agent unusable. DATA_DIR is the same folder as WorkingDirectory above.
    EXPECT_EQ(env(d), (QVariantMap{{QStringLiteral("NODE_ENV"), QStringLiteral("production")},
                                   {QStringLiteral("PORT"), QStringLiteral("8080")},
                                   {QStringLiteral("DATA_DIR"), kDefaultData}}));
    EXPECT_EQ(d.value(QStringLiteral("RunAtLoad")), QVariant(true));
    EXPECT_EQ(d.value(QStringLiteral("KeepAlive")).toMap(), (QVariantMap{{QStringLiteral("Crashed"), true}}));
    EXPECT_EQ(d.value(QStringLiteral("StandardOutPath")).toString(), kLogs + QStringLiteral("/stdout.log"));
    EXPECT_EQ(d.value(QStringLiteral("StandardErrorPath")).toString(), kLogs + QStringLiteral("/stderr.log"));
}

// Runs one existing dictionary per row through the merge. Port, data folder and extra variables
// are carried over where they can be text, NODE_ENV is forced to production, and a RunAtLoad or
// KeepAlive of an unusable kind goes back to its default.
TEST(LaunchAgentDictionary, MergeRules)
{
    using M = QVariantMap;
    const QString P = QStringLiteral("PORT"), D = QStringLiteral("DATA_DIR"), N = QStringLiteral("NODE_ENV");
    const QString E = QStringLiteral("EnvironmentVariables"), R = QStringLiteral("RunAtLoad"), K = QStringLiteral("KeepAlive");
    const QVariant production(QStringLiteral("production"));
    const M keepCrashed{{QStringLiteral("Crashed"), true}};
    const QString custom = QStringLiteral("/Volumes/Data/Vandril");
    // What the environment must be when the existing one contributes nothing usable.
    const M defaults{{P, QStringLiteral("8080")}, {N, production}, {D, kDefaultData}};

    // The expected environment serves twice: its DATA_DIR is also the WorkingDirectory the row
    // must produce.
    struct Case {
        const char* name;
        M existing;
        M expectedEnvironment;
        QVariant expectedRunAtLoad;
        QVariant expectedKeepAlive;
    };
    // In the first row PORT 9001 and EXTRA survive, NODE_ENV changes from development to
    // production, and the absent DATA_DIR is filled in with the default. In the second the integer
    // 9090 becomes the text 9090. A port of abc is carried over too: merging does not judge
    // values, only whether they can be text.
    const Case cases[] = {
        {"custom values survive",
         M{{R, false}, {E, M{{P, QStringLiteral("9001")}, {QStringLiteral("EXTRA"), QStringLiteral("x")}, {N, QStringLiteral("development")}}}},
         M{{P, QStringLiteral("9001")}, {QStringLiteral("EXTRA"), QStringLiteral("x")}, {N, production}, {D, kDefaultData}},
         QVariant(false), QVariant(keepCrashed)},
        {"whole numbers are kept as decimal text",
         M{{E, M{{P, 9090}, {QStringLiteral("N"), 5}}}},
         M{{P, QStringLiteral("9090")}, {QStringLiteral("N"), QStringLiteral("5")}, {N, production}, {D, kDefaultData}},
         QVariant(true), QVariant(keepCrashed)},
        {"only what cannot be text is dropped",
         M{{E, M{{P, QStringLiteral("9001")}, {D, custom}, {QStringLiteral("FLAG"), true}, {QStringLiteral("LIST"), QVariantList{1}}}}},
         M{{P, QStringLiteral("9001")}, {N, production}, {D, custom}}, QVariant(true), QVariant(keepCrashed)},
        {"environment of the wrong type", M{{E, QStringLiteral("PORT=1")}}, defaults, QVariant(true), QVariant(keepCrashed)},
        {"custom DATA_DIR kept, nothing validated",
         M{{E, M{{D, custom}, {P, QStringLiteral("abc")}}}},
         M{{P, QStringLiteral("abc")}, {N, production}, {D, custom}}, QVariant(true), QVariant(keepCrashed)},
        {"RunAtLoad and KeepAlive the service manager reads survive", M{{R, false}, {K, true}}, defaults,
         QVariant(false), QVariant(true)},
        {"conditions of KeepAlive survive", M{{K, M{{QStringLiteral("SuccessfulExit"), false}}}}, defaults,
         QVariant(true), QVariant(M{{QStringLiteral("SuccessfulExit"), false}})},
        // Kept, they would leave the rewritten file as unusable as before.
        {"RunAtLoad and KeepAlive the service manager refuses are reset", M{{R, QStringLiteral("yes")}, {K, 1}},
         defaults, QVariant(true), QVariant(keepCrashed)},
        {"a KeepAlive condition the service manager refuses", M{{K, M{{QStringLiteral("Crashed"), QStringLiteral("y")}}}},
         defaults, QVariant(true), QVariant(keepCrashed)},
        {"variables without a usable name are dropped",
         M{{E, M{{QStringLiteral("A=B"), QStringLiteral("1")}, {QString(), QStringLiteral("2")}}}}, defaults,
         QVariant(true), QVariant(keepCrashed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const, so the keys common to all of them are added to a copy.
        M existing = c.existing;
        // Nice stands for a key the merge has no rule for and must come through unchanged, while
        // the old Label must give way to the one passed in.
        existing.insert(QStringLiteral("Nice"), 5);
        existing.insert(QStringLiteral("Label"), QStringLiteral("old"));
        const M d = makeLaunchAgentDictionary(existing, QStringLiteral("com.vandril.app"), QStringLiteral("/bin/srv"),
                                              kDefaultData, kLogs);
        EXPECT_EQ(env(d), c.expectedEnvironment);
        // The working folder follows the merged DATA_DIR, not the default argument: a row with a
        // custom folder expects /Volumes/Data/Vandril here as well.
        EXPECT_EQ(d.value(QStringLiteral("WorkingDirectory")), c.expectedEnvironment.value(D));
        EXPECT_EQ(d.value(R), c.expectedRunAtLoad);
        EXPECT_EQ(d.value(K), c.expectedKeepAlive);
        EXPECT_EQ(d.value(QStringLiteral("Nice")), QVariant(5));
        EXPECT_EQ(d.value(QStringLiteral("Label")), QVariant(QStringLiteral("com.vandril.app")));
        // Whatever was there, the service manager runs what is written.
        EXPECT_TRUE(launchAgentOf(d).isUsable()) << qPrintable(launchAgentOf(d).refusal);
    }
}

// Unknown keys normally survive the merge; these two must not. Program names an executable that
// would be run in place of the first program argument, and AbandonProcessGroup holds text where a
// boolean is needed.
TEST(LaunchAgentDictionary, KeysTheServiceManagerWouldRefuseOrRunInsteadAreRemoved)
{
    const QVariantMap existing{{QStringLiteral("Program"), QStringLiteral("/tmp/someone-elses")},
                               {QStringLiteral("AbandonProcessGroup"), QStringLiteral("yes")}};
    const QVariantMap d = makeLaunchAgentDictionary(existing, QStringLiteral("com.vandril.app"), QStringLiteral("/bin/srv"),
                                                    kDefaultData, kLogs);
    EXPECT_FALSE(d.contains(QStringLiteral("Program")));
    EXPECT_FALSE(d.contains(QStringLiteral("AbandonProcessGroup")));
    EXPECT_TRUE(launchAgentOf(d).isUsable()) << qPrintable(launchAgentOf(d).refusal);
    // Parses the result as the service manager's side would, to show that the program now comes
    // from the first entry of ProgramArguments.
    const auto job = platform::parseLaunchJob(d);
    // This has to stop the test on failure, since the next line takes the value out of the result.
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job.value().program, QStringLiteral("/bin/srv"));
}

// The optional last argument of makeLaunchAgentDictionary reports what could not be carried over,
// so that a caller can tell the user.
TEST(LaunchAgentDictionary, DroppedValuesAreNamed)
{
    // PORT is a whole number and can be written as decimal text, so it is not reported. A boolean
    // and the fraction 0.5 have no such form here and are dropped.
    const QVariantMap existing{{QStringLiteral("EnvironmentVariables"),
                                QVariantMap{{QStringLiteral("PORT"), 9090}, {QStringLiteral("FLAG"), true},
                                            {QStringLiteral("RATIO"), 0.5}, {QStringLiteral("KEEP"), QStringLiteral("x")}}}};
    QStringList dropped;
    const QVariantMap d = makeLaunchAgentDictionary(existing, QStringLiteral("com.vandril.app"), QStringLiteral("/bin/srv"),
                                                    kDefaultData, kLogs, &dropped);
    EXPECT_EQ(dropped, (QStringList{QStringLiteral("FLAG"), QStringLiteral("RATIO")}));
    EXPECT_EQ(env(d).value(QStringLiteral("KEEP")), QVariant(QStringLiteral("x")));

    // Emptied so that the names from the first call cannot mix with those of the second.
    dropped.clear();
    [[maybe_unused]] const QVariantMap wrongType = makeLaunchAgentDictionary(
        QVariantMap{{QStringLiteral("EnvironmentVariables"), QStringLiteral("PORT=1")}}, QStringLiteral("com.vandril.app"),
        QStringLiteral("/bin/srv"), kDefaultData, kLogs, &dropped);
    // When the environment is not a dictionary there are no variables to name, so the key itself
    // is reported once.
    EXPECT_EQ(dropped, QStringList{QStringLiteral("EnvironmentVariables")});
}

// Adds nothing to the fixture; it gives the tests that work with agent files a suite name of their
// own.
class LaunchAgentFile : public ServiceFixture {};

// Readings fall back one by one: a bad port becomes 8080 without disturbing the data folder or
// RunAtLoad, and unreadable bytes give all the defaults.
TEST_F(LaunchAgentFile, PortDataDirectoryAndRunAtLoadReaders)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 port;
        // nullopt means the variable is absent, which must stay distinct from a variable that is
        // present but empty.
        std::optional<QString> dataDir;
        bool runAtLoad;
    };
    // Builds real XML bytes, so that each row goes through the parser and not only through the
    // dictionary reader.
    auto plist = [](const QVariantMap& map) { return platform::writeXmlPropertyList(map).value(); };
    const QString envKey = QStringLiteral("EnvironmentVariables");
    // A port counts from 1 to 65535 with no stray characters: 65535 is read as it is, while 65536,
    // 0, -5 and 9001 with a trailing space all give 8080. The last row stores RunAtLoad as the
    // number 0, which is no boolean and so reads as the default true, not as false.
    const Case cases[] = {
        {"garbage", QByteArray("not a plist at all"), 8080, std::nullopt, true},
        {"array at top level", plist({}).replace("<dict/>", "<array/>"), 8080, std::nullopt, true},
        {"port and data dir",
         plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9001")},
                                     {QStringLiteral("DATA_DIR"), QStringLiteral("/data")}}},
                {QStringLiteral("RunAtLoad"), false}}),
         9001, QStringLiteral("/data"), false},
        {"port as integer", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), 9001}}}}), 9001, std::nullopt, true},
        {"port with trailing space", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9001 ")}}}}),
         8080, std::nullopt, true},
        {"negative port", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("-5")}}}}), 8080,
         std::nullopt, true},
        {"port zero", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("0")}}}}), 8080, std::nullopt,
         true},
        {"port beyond 65535", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("65536")}}}}), 8080,
         std::nullopt, true},
        {"highest port", plist({{envKey, QVariantMap{{QStringLiteral("PORT"), QStringLiteral("65535")}}}}), 65535,
         std::nullopt, true},
        {"empty data dir is a value",
         plist({{envKey, QVariantMap{{QStringLiteral("DATA_DIR"), QString()}}}, {QStringLiteral("RunAtLoad"), 0}}),
         8080, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What cannot be read at all has the same readings as an empty dictionary.
        const LaunchAgent agent = parseLaunchAgent(c.bytes).value_or(LaunchAgent{});
        EXPECT_EQ(agent.port, c.port);
        EXPECT_EQ(agent.dataDirectory, c.dataDir);
        EXPECT_EQ(agent.runAtLoad, c.runAtLoad);
    }
}

// Property lists also exist in a binary form, and an agent converted to it by another tool must
// still be readable. Without plistutil there is nothing to convert with, so the test is skipped.
TEST_F(LaunchAgentFile, BinaryPropertyListIsRead)
{
    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    if (plistutil.isEmpty())
        GTEST_SKIP() << "plistutil not installed";
    writeAgentWithPort(QStringLiteral("9999"));
    const QString binary = home.file(QStringLiteral("agent.bin"));
    // Converts into a second file, so the tool does not write over the file it is reading.
    ASSERT_EQ(QProcess::execute(plistutil, {QStringLiteral("-i"), agentPath(), QStringLiteral("-o"), binary,
                                            QStringLiteral("-f"), QStringLiteral("bin")}),
              0);
    // QFile::copy refuses to overwrite, so the XML agent has to go first.
    QFile::remove(agentPath());
    ASSERT_TRUE(QFile::copy(binary, agentPath()));
    // Proves that the file in place really is binary; otherwise the port below could have been
    // read from XML.
    EXPECT_TRUE(home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist")).startsWith("bplist00"));
    // If reading failed, value_or would supply the default port 8080, so 9999 can only come from
    // the file.
    EXPECT_EQ(readLaunchAgent(agentPath()).value_or(LaunchAgent{}).port, 9999);
}

TEST_F(LaunchAgentFile, HostileBytesReadAsUnreadable)
{
    // Inputs that once crashed the property-list reader.
    const QDir folder(QStringLiteral(VANDRIL_FUZZ_DIR "/property_list_regressions"));
    const QStringList files = folder.entryList(QDir::Files);
    // An empty folder would let the loop pass without testing anything. Adding a regression file
    // means raising this count.
    ASSERT_EQ(files.size(), 7);
    for (const QString& file : files) {
        SCOPED_TRACE(qPrintable(file));
        QFile input(folder.filePath(file));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        // Unreadable input must give no agent at all, not an agent filled with defaults.
        EXPECT_EQ(parseLaunchAgent(input.readAll()), std::nullopt);
    }
}

TEST_F(LaunchAgentFile, FilesThatAreNotOrdinaryOnesAreNeverReadWhole)
{
    // Missing, endless, never-ending to open, or too large: each is no
    // LaunchAgent, at once.
    QStringList files{home.file(QStringLiteral("missing")), QStringLiteral("/dev/zero"), home.file(QStringLiteral("fifo")),
                      home.file(QStringLiteral("large"))};
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral("fifo"))).constData(), 0600), 0);
    // The text alone is 1024 * 1024 = 1048576 bytes, and the tags around it push the file just
    // over one mebibyte.
    home.write(QStringLiteral("large"), "<plist><string>" + QByteArray(1024 * 1024, 'x') + "</string></plist>");
    // Creating a link does not create its parent folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(agentPath()).path()));
    for (const QString& file : files) {
        SCOPED_TRACE(qPrintable(file));
        // QFile::link fails if the name is taken, so the link from the previous round is removed
        // first. This removes the link and not the file it points to.
        QFile::remove(agentPath());
        ASSERT_TRUE(QFile::link(file, agentPath()));
        // The three readers are checked separately, as each can be called with a path of its own.
        EXPECT_EQ(readLaunchAgentDictionary(agentPath()), std::nullopt);
        EXPECT_EQ(readLaunchAgent(agentPath()), std::nullopt);
        EXPECT_EQ(launchAgentProgramArguments(agentPath()), std::nullopt);
    }
}

// Reading is more lenient than running: a number in the environment is understood here, although
// isUsable refuses an agent that contains one.
TEST_F(LaunchAgentFile, NumbersInTheEnvironmentReadAsTheirDecimalText)
{
    writeAgent({{QStringLiteral("EnvironmentVariables"),
                 QVariantMap{{QStringLiteral("PORT"), 9090}, {QStringLiteral("DATA_DIR"), 12}}}});
    const LaunchAgent agent = readLaunchAgent(agentPath()).value_or(LaunchAgent{});
    EXPECT_EQ(agent.port, 9090);
    EXPECT_EQ(agent.dataDirectory, QStringLiteral("12"));
}

// Starts from a minimal agent that is accepted and changes one thing per row, so a wrong answer
// points at a single key.
TEST(LaunchAgentValue, UsableOnlyWhenTheServiceManagerWouldRunIt)
{
    struct Case {
        const char* name;
        std::optional<QVariantMap> agent; // nullopt: garbage bytes
        bool usable;
    };
    const QVariantMap program{{QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
                              {QStringLiteral("ProgramArguments"), QVariantList{QStringLiteral("/bin/srv")}}};
    // Inserting replaces a value already under that key, so this can both add a key and spoil one
    // of the base agent's.
    auto with = [&](const char* key, const QVariant& value) {
        QVariantMap m = program;
        m.insert(QString::fromUtf8(key), value);
        return m;
    };
    auto without = [&](const char* key) {
        QVariantMap m = program;
        m.remove(QString::fromUtf8(key));
        return m;
    };
    const Case cases[] = {
        {"label and program", program, true},
        {"string environment", with("EnvironmentVariables", QVariantMap{{QStringLiteral("PORT"), QStringLiteral("1")}}), true},
        {"keep-alive after a crash", with("KeepAlive", QVariantMap{{QStringLiteral("Crashed"), true}}), true},
        {"no label", without("Label"), false},
        {"empty label", with("Label", QString()), false},
        {"number in the environment", with("EnvironmentVariables", QVariantMap{{QStringLiteral("PORT"), 9090}}), false},
        {"environment not a dictionary", with("EnvironmentVariables", QStringLiteral("PORT=1")), false},
        {"environment name with =", with("EnvironmentVariables", QVariantMap{{QStringLiteral("A=B"), QStringLiteral("1")}}), false},
        {"RunAtLoad not a boolean", with("RunAtLoad", QStringLiteral("yes")), false},
        {"KeepAlive not a boolean or dictionary", with("KeepAlive", 1), false},
        {"working folder not text", with("WorkingDirectory", 3), false},
        {"no program", without("ProgramArguments"), false},
        // The manager runs it; the application finds no program in it to check.
        {"Program without ProgramArguments",
         QVariantMap{{QStringLiteral("Label"), QStringLiteral("x")}, {QStringLiteral("Program"), QStringLiteral("/bin/srv")}},
         false},
        {"empty program", with("ProgramArguments", QVariantList{}), false},
        {"garbage", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with a dictionary are written out and parsed again, which also shows that the wrong
        // types survive the XML and reach the check.
        const QByteArray bytes = c.agent ? platform::writeXmlPropertyList(*c.agent).value() : QByteArray("garbage");
        const std::optional<LaunchAgent> agent = parseLaunchAgent(bytes);
        // Bytes that do not parse yield no agent, and that counts as not usable.
        EXPECT_EQ(agent && agent->isUsable(), c.usable);
        // Never more than the service manager accepts.
        if (agent && agent->isUsable()) {
            // The check runs one way only: whatever is called usable must be accepted as a job,
            // but a job may be accepted and still not be usable, as in the row with Program alone.
            EXPECT_TRUE(platform::parseLaunchJob(agent->dictionary).ok());
        }
    }
}

// Goes straight from a dictionary to the value, without bytes in between, and checks each field
// next to the untouched source dictionary.
TEST(LaunchAgentValue, KeepsWhatTheServerAndTheUnitNeed)
{
    const QVariantMap dictionary{
        {QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
        {QStringLiteral("ProgramArguments"), QVariantList{QStringLiteral("/opt/srv"), QStringLiteral("--quiet")}},
        {QStringLiteral("EnvironmentVariables"),
         QVariantMap{{QStringLiteral("PORT"), QStringLiteral("9001")}, {QStringLiteral("DATA_DIR"), QStringLiteral("/d")}}},
        {QStringLiteral("RunAtLoad"), false},
        {QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), true}}},
    };
    const LaunchAgent agent = launchAgentOf(dictionary);
    EXPECT_EQ(agent.dictionary, dictionary);
    EXPECT_EQ(agent.programArguments, (QStringList{QStringLiteral("/opt/srv"), QStringLiteral("--quiet")}));
    // The port is a number here, while the environment checked below keeps the text form it was
    // written in.
    EXPECT_EQ(agent.port, 9001);
    EXPECT_EQ(agent.dataDirectory, QStringLiteral("/d"));
    EXPECT_FALSE(agent.runAtLoad);
    EXPECT_EQ(agent.environment.value(QStringLiteral("PORT")), QStringLiteral("9001"));
    // crashed is optional, so a condition that was set to true can be told from one that was not
    // given.
    EXPECT_EQ(agent.keepAlive.crashed, std::optional<bool>(true));
    EXPECT_TRUE(agent.isUsable()) << qPrintable(agent.refusal);
}

TEST_F(LaunchAgentFile, WriteCreatesFoldersAndAnIndependentReaderAgrees)
{
    // Spaces, quotes, markup characters and non-ASCII must survive unchanged.
    const QString hostile = home.file(QStringLiteral("My \"Apps\"/<Vändril> & 'co' ☃/server"));
    const ServicePaths paths(home.folders());
    ASSERT_TRUE(writeLaunchAgent(paths, hostile).ok());

    // Writing the agent must also create the folders its log paths and working folder refer to.
    EXPECT_TRUE(QFileInfo(paths.logsFolder).isDir());
    EXPECT_TRUE(QFileInfo(paths.defaultDataFolder).isDir());
    // The fixture's own reading is checked first, so this much is tested even where Python is
    // missing and the rest is skipped.
    const QVariantMap d = readAgent();
    EXPECT_EQ(d.value(QStringLiteral("ProgramArguments")).toList(), QVariantList{hostile});

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    QProcess reader;
    // plistlib parses the file and JSON carries the result back. The agent's path is handed over
    // as an argument, so it needs no quoting inside the script.
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import plistlib,sys,json\n"
                                         "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                         "sys.stdout.buffer.write(json.dumps(d,sort_keys=True).encode())"),
                          agentPath()});
    // The limit is ten seconds, and the exit code and output are looked at only after the process
    // has ended.
    ASSERT_TRUE(reader.waitForFinished(10000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QJsonObject parsed = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    EXPECT_EQ(parsed.value(QStringLiteral("ProgramArguments")).toArray().at(0).toString(), hostile);
    EXPECT_EQ(parsed.value(QStringLiteral("Label")).toString(), QStringLiteral("com.vandril.app"));
    EXPECT_EQ(parsed.value(QStringLiteral("RunAtLoad")).toBool(), true);
    EXPECT_EQ(parsed.value(QStringLiteral("KeepAlive")).toObject().value(QStringLiteral("Crashed")).toBool(), true);
    EXPECT_EQ(parsed.value(QStringLiteral("EnvironmentVariables")).toObject().value(QStringLiteral("PORT")).toString(),
              QStringLiteral("8080"));
}

// A rewrite takes its data folder from the agent on disk, creates that folder if it is missing and
// keeps keys it does not know, such as Extra.
TEST_F(LaunchAgentFile, RewriteKeepsCustomDataFolderAndCreatesIt)
{
    const QString custom = home.file(QStringLiteral("Elsewhere/Data"));
    writeAgent({{QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("DATA_DIR"), custom}}},
                {QStringLiteral("Extra"), QStringLiteral("kept")}});
    ASSERT_TRUE(writeLaunchAgent(ServicePaths(home.folders()), QStringLiteral("/bin/true")).ok());
    EXPECT_TRUE(QFileInfo(custom).isDir());
    EXPECT_EQ(readAgent().value(QStringLiteral("WorkingDirectory")), custom);
    EXPECT_EQ(readAgent().value(QStringLiteral("Extra")), QStringLiteral("kept"));
}

// The folders are made before the agent is replaced, so a failure there must leave the old agent
// byte for byte as it was.
TEST_F(LaunchAgentFile, FailedStepLeavesPreviousFileUntouched)
{
    writeAgentWithPort(QStringLiteral("9001"));
    const QByteArray before = home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"));
    // A file where the logs folder should be makes the first step fail.
    home.write(QStringLiteral(".local/state/Vandril"), "in the way");
    // The program differs from what a port-only agent would hold, so a rewrite that went ahead
    // would show in the comparison below.
    const auto result = writeLaunchAgent(ServicePaths(home.folders()), QStringLiteral("/bin/true"));
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message.isEmpty());
    EXPECT_EQ(home.read(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist")), before);
}

namespace {

// Keeps the permission, set-id and sticky bits and drops the file type: a regular file's 0100644
// becomes 0644. A path that cannot be examined gives 0, which matches none of the modes expected
// below. Symbolic links are followed.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask sets the new mask and returns the previous one, so a single call does both.
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    // The mask belongs to the whole process; left changed, it would affect files made by later
    // tests.
    ~ScopedUmask() { ::umask(m_saved); }
    // A copy would restore the mask a second time, at a moment of its own.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};

} // namespace

TEST_F(LaunchAgentFile, ModesDoNotDependOnTheUmask)
{
    // The user's own folders were there before us and stay as they are.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral(".local/share"))));
    // 0700 differs from the 0755 expected of newly made folders, so any change to this existing
    // one becomes visible.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(QStringLiteral(".local/share"))).constData(), 0700), 0);
    const ServicePaths paths(home.folders());
    {
        // With a mask of 0 nothing is taken away from the mode asked for at creation, so the 0644
        // and 0755 below must come from the writer itself. The block ends before the checks and
        // restores the old mask.
        const ScopedUmask open(0);
        ASSERT_TRUE(writeLaunchAgent(paths, QStringLiteral("/bin/true")).ok());
    }
    EXPECT_EQ(modeOf(paths.launchAgentFile), 0644u);
    EXPECT_EQ(modeOf(paths.launchAgentsFolder), 0755u);
    EXPECT_EQ(modeOf(paths.logsFolder), 0755u);
    // Folders created on the way to the logs folder get the same mode as the last one.
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".local/state"))), 0755u);
    EXPECT_EQ(modeOf(paths.defaultDataFolder), 0755u);
    EXPECT_EQ(modeOf(home.file(QStringLiteral(".local/share"))), 0700u);

    // An agent left writable by others is put right by the next edit.
    ASSERT_EQ(::chmod(QFile::encodeName(paths.launchAgentFile).constData(), 0666), 0);
    {
        // The edit must narrow the file from 0666 to 0644 with no help from the mask.
        const ScopedUmask open(0);
        ASSERT_TRUE(setLaunchAgentPort(paths.launchAgentFile, 9090).ok());
    }
    EXPECT_EQ(modeOf(paths.launchAgentFile), 0644u);
}

// Each step adds a candidate that ranks above those already present, so the steps cannot be
// reordered: the lower-ranked name has to be found before the higher one exists.
TEST_F(LaunchAgentFile, BuiltInServerLookupOrder)
{
    const QString bundle = home.file(QStringLiteral("App"));
    const QString system = home.file(QStringLiteral("SystemLibrary/Vandril"));
    // Neither folder exists yet, and that gives no result instead of a guessed path.
    EXPECT_EQ(builtInServerExecutable(bundle, system), std::nullopt);

    makeExecutable(QStringLiteral("SystemLibrary/Vandril/VandrilServer"));
    EXPECT_EQ(builtInServerExecutable(bundle, system), system + QStringLiteral("/VandrilServer"));
    makeExecutable(QStringLiteral("SystemLibrary/Vandril/vandril"));
    // Both names are now present in the system folder, and vandril wins over VandrilServer.
    EXPECT_EQ(builtInServerExecutable(bundle, system), system + QStringLiteral("/vandril"));
    // Anything in the bundle's Helpers folder wins over the system-wide one.
    makeExecutable(QStringLiteral("App/Contents/Helpers/server"));
    EXPECT_EQ(builtInServerExecutable(bundle, system), bundle + QStringLiteral("/Contents/Helpers/server"));
    makeExecutable(QStringLiteral("App/Contents/Helpers/vandril-server"));
    // Within Helpers, vandril-server ranks above server.
    EXPECT_EQ(builtInServerExecutable(bundle, system), bundle + QStringLiteral("/Contents/Helpers/vandril-server"));
    // Not executable, or a folder: skipped.
    home.write(QStringLiteral("App/Contents/Helpers/vandril"), "plain file");
    EXPECT_EQ(builtInServerExecutable(bundle, system), bundle + QStringLiteral("/Contents/Helpers/vandril-server"));
}

// The number comes from a package.json beside the program. Only a JSON number with a whole value
// that fits 64 bits counts; anything else means no build number is known.
TEST_F(LaunchAgentFile, ServerBuildNumber)
{
    struct Case {
        const char* json; // nullptr: no package.json
        std::optional<qint64> build;
    };
    // 7.0 is whole and reads as 7, while 7.5, quoted digits, null, an array and cut-off JSON give
    // nothing. 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so it
    // must be read as an integer. 1e300 is whole but far beyond 64 bits.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {R"({"buildNumber": 101})", 101},
        {R"({"name":"vandril","buildNumber": 7.0})", 7},
        {R"({"buildNumber": 7.5})", std::nullopt},
        {R"({"buildNumber": "101"})", std::nullopt},
        {R"({"buildNumber": null})", std::nullopt},
        {R"({"version": "1.0"})", std::nullopt},
        {R"([101])", std::nullopt},
        {R"({"buildNumber": 101)", std::nullopt},
        {R"({"buildNumber": 9007199254740993})", 9007199254740993LL},
        {R"({"buildNumber": 1e300})", std::nullopt},
    };
    // The test does not create this program; its path only tells where package.json is looked for.
    const QString program = home.file(QStringLiteral("srv/vandril"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(none)");
        // Clears the previous row's file, so that the row without JSON really finds none.
        QFile::remove(home.file(QStringLiteral("srv/package.json")));
        if (c.json)
            home.write(QStringLiteral("srv/package.json"), c.json);
        EXPECT_EQ(serverBuildNumber(program), c.build);
    }

    // Never read whole or waited on.
    QFile::remove(home.file(QStringLiteral("srv/package.json")));
    // As with the agent file, a plain open of a FIFO without a writer would wait forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral("srv/package.json"))).constData(), 0600), 0);
    EXPECT_EQ(serverBuildNumber(program), std::nullopt);
    QFile::remove(home.file(QStringLiteral("srv/package.json")));
    // Reading /dev/zero to its end never finishes, so the lookup has to turn it down or stop
    // early.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), home.file(QStringLiteral("srv/package.json"))));
    EXPECT_EQ(serverBuildNumber(program), std::nullopt);
}
