#include <gtest/gtest.h>

#include "supervisor/autostart.h"
#include "supervisor/job_definition.h"
#include "supervisor/job_record.h"
#include "supervisor/report.h"
#include "supervisor/state_store.h"
#include "supervisor/timing.h"
#include "fake_supervisor_clock.h"
#include "supervisor/commands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vandril::launchctl {
namespace {

QVariantMap minimalJob()
{
    return {{QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
            {QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/opt/vandril/server")}}};
}

TEST(ThrottleTest, aRestartWaitsOneIntervalAfterTheLastStart)
{
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
    struct Case {
        const char* name;
        std::optional<std::chrono::steady_clock::time_point> lastSpawn;
        std::chrono::steady_clock::time_point now;
        std::chrono::steady_clock::time_point expected;
    };
    const Case cases[] = {
        {"never started: at once", std::nullopt, t0, t0},
        {"died at once: the rest of the interval", t0, t0 + 1ms, t0 + 10s},
        {"died halfway: the other half", t0, t0 + 5s, t0 + 10s},
        {"died exactly at the interval: at once", t0, t0 + 10s, t0 + 10s},
        {"ran longer than the interval: at once", t0, t0 + 1h, t0 + 1h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextSpawnTime(c.lastSpawn, 10s, c.now), c.expected);
    }
}

TEST(KeepAlivePolicyTest, restartDecisions)
{
    const int exitedOk = W_EXITCODE(0, 0);
    const int exitedFailed = W_EXITCODE(1, 0);
    const int segfault = W_EXITCODE(0, SIGSEGV);
    const int terminated = W_EXITCODE(0, SIGTERM);
    struct Case {
        const char* name;
        KeepAlivePolicy policy;
        bool afterOk, afterFailed, afterCrash, afterTerm;
    };
    const Case cases[] = {
        {"absent", {}, false, false, false, false},
        {"true", {true, {}, {}}, true, true, true, true},
        {"Crashed true", {false, true, {}}, false, false, true, false},
        {"Crashed false", {false, false, {}}, true, true, false, true},
        {"SuccessfulExit true", {false, {}, true}, true, false, false, false},
        {"SuccessfulExit false", {false, {}, false}, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.policy.shouldRestart(exitedOk), c.afterOk);
        EXPECT_EQ(c.policy.shouldRestart(exitedFailed), c.afterFailed);
        EXPECT_EQ(c.policy.shouldRestart(segfault), c.afterCrash);
        EXPECT_EQ(c.policy.shouldRestart(terminated), c.afterTerm);
    }
    EXPECT_TRUE(isCrashSignal(SIGABRT));
    EXPECT_FALSE(isCrashSignal(SIGKILL));
}

TEST(JobDefinitionTest, readsTheKeysItActsOn)
{
    QVariantMap plist = minimalJob();
    plist.insert(QStringLiteral("WorkingDirectory"), QStringLiteral("/data"));
    plist.insert(QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), QStringLiteral("8080")}});
    plist.insert(QStringLiteral("RunAtLoad"), true);
    plist.insert(QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), true}});
    plist.insert(QStringLiteral("StandardOutPath"), QStringLiteral("/logs/stdout.log"));
    plist.insert(QStringLiteral("StandardErrorPath"), QStringLiteral("/logs/stderr.log"));
    plist.insert(QStringLiteral("SomethingElse"), 42); // unknown keys are none of our business

    const auto job = parseJobDefinition(plist, QStringLiteral("/x.plist"));
    ASSERT_TRUE(job.ok()) << qPrintable(job.error().message);
    EXPECT_EQ(job.value().label, QStringLiteral("com.vandril.app"));
    EXPECT_EQ(job.value().program, QStringLiteral("/opt/vandril/server"));
    EXPECT_EQ(job.value().arguments, QStringList{QStringLiteral("/opt/vandril/server")});
    EXPECT_EQ(job.value().workingDirectory, QStringLiteral("/data"));
    EXPECT_EQ(job.value().environment.value(QStringLiteral("PORT")), QStringLiteral("8080"));
    EXPECT_TRUE(job.value().runAtLoad);
    EXPECT_EQ(job.value().keepAlive.crashed, std::optional<bool>(true));
    EXPECT_FALSE(job.value().keepAlive.always);
    EXPECT_EQ(job.value().standardOutPath, QStringLiteral("/logs/stdout.log"));
    EXPECT_EQ(job.value().standardErrorPath, QStringLiteral("/logs/stderr.log"));
}

TEST(JobDefinitionTest, programWithoutArgumentsAndArgumentsWithoutProgram)
{
    QVariantMap programOnly{{QStringLiteral("Label"), QStringLiteral("a")}, {QStringLiteral("Program"), QStringLiteral("/bin/true")}};
    const auto a = parseJobDefinition(programOnly, {});
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value().arguments, QStringList{QStringLiteral("/bin/true")});
    EXPECT_FALSE(a.value().runAtLoad);
    EXPECT_TRUE(a.value().keepAlive.isOnDemand());

    programOnly.insert(QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("name"), QStringLiteral("arg")});
    const auto b = parseJobDefinition(programOnly, {});
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.value().program, QStringLiteral("/bin/true"));
    EXPECT_EQ(b.value().arguments, (QStringList{QStringLiteral("name"), QStringLiteral("arg")}));
}

TEST(JobDefinitionTest, refusesWhatItCannotRun)
{
    struct Case {
        const char* name;
        QVariant plist;
        QString message;
    };
    const auto with = [](const QString& key, const QVariant& value) {
        QVariantMap plist = minimalJob();
        plist.insert(key, value);
        return QVariant(plist);
    };
    const auto without = [](const QString& key) {
        QVariantMap plist = minimalJob();
        plist.remove(key);
        return QVariant(plist);
    };
    const Case cases[] = {
        {"array at the top", QVariantList{}, QStringLiteral("the property list is not a dictionary")},
        {"no label", without(QStringLiteral("Label")), QStringLiteral("Label is missing or empty")},
        {"label not a string", with(QStringLiteral("Label"), 3), QStringLiteral("Label must be a string")},
        {"no program", without(QStringLiteral("ProgramArguments")),
         QStringLiteral("neither Program nor ProgramArguments names a program")},
        {"empty arguments", with(QStringLiteral("ProgramArguments"), QVariantList{}),
         QStringLiteral("neither Program nor ProgramArguments names a program")},
        {"argument not a string", with(QStringLiteral("ProgramArguments"), QVariantList{QStringLiteral("/bin/x"), 1}),
         QStringLiteral("ProgramArguments must be an array of strings")},
        {"environment value not a string",
         with(QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), 8080}}),
         QStringLiteral("EnvironmentVariables.PORT must be a string")},
        {"RunAtLoad not a boolean", with(QStringLiteral("RunAtLoad"), QStringLiteral("yes")),
         QStringLiteral("RunAtLoad must be a boolean")},
        {"KeepAlive.Crashed not a boolean",
         with(QStringLiteral("KeepAlive"), QVariantMap{{QStringLiteral("Crashed"), 1}}),
         QStringLiteral("KeepAlive.Crashed must be a boolean")},
        {"output path not a string", with(QStringLiteral("StandardOutPath"), true),
         QStringLiteral("StandardOutPath must be a string")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseJobDefinition(c.plist, {});
        ASSERT_FALSE(job.ok());
        EXPECT_EQ(job.error().message, c.message);
    }
}

TEST(JobRecordTest, survivesTheRoundTripThroughTheStateFolder)
{
    JobRecord record;
    record.definition = parseJobDefinition(minimalJob(), QStringLiteral("/p.plist")).value();
    record.definition.environment.insert(QStringLiteral("A"), QStringLiteral("b c"));
    record.definition.keepAlive.successfulExit = false;
    record.supervisor = {1234, 987654321987ULL, "6d1f0a9e-3c1b-4f55-9d43-2f1f0c6a1b7e"};
    record.process = {1235, 5, {}};
    record.runs = 3;
    record.lastWaitStatus = 256;
    record.lastSpawnError = QStringLiteral("x");
    record.lastSpawnErrno = 2;
    record.requestSeq = 7;
    record.handledSeq = 6;
    record.requestKill = true;
    record.unloading = true;

    const auto back = deserializeRecord(serializeRecord(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(serializeRecord(*back), serializeRecord(record));
    EXPECT_EQ(back->supervisor, record.supervisor);
    EXPECT_EQ(back->definition.keepAlive.successfulExit, std::optional<bool>(false));
    EXPECT_FALSE(back->definition.keepAlive.crashed);
    EXPECT_FALSE(deserializeRecord("{not json"));
}

// A kickstart waits for the job's supervisor to answer, up to the grace
// period and some slack, on the clock it is given.
TEST(KickstartTest, waitsForTheSupervisorsAnswerOnItsClock)
{
    using namespace std::chrono_literals;
    QTemporaryDir state;
    ASSERT_TRUE(QFile::setPermissions(state.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ExeOwner));
    const QByteArray savedState = qgetenv("VANDRIL_LAUNCHD_STATE_DIR");
    qputenv("VANDRIL_LAUNCHD_STATE_DIR", QFile::encodeName(state.path()));
    // The job's supervisor stands in as this process: the request's signal
    // must not end it.
    const auto savedUsr1 = std::signal(SIGUSR1, SIG_IGN);

    const Timing timing{1s, 2s};
    struct Case {
        const char* name;
        // After how many waits the supervisor answers; none: never.
        std::optional<int> answerAfter;
        int expectedStatus;
        std::chrono::milliseconds expectedWait;
    };
    const Case cases[] = {
        {"answered after the third wait", 3, 0, 30ms},
        {"never answered: timed out after the grace period and the slack", std::nullopt, 60, 7s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString label = QStringLiteral("com.vandril.app");
        auto opened = StateStore::open(::getuid());
        ASSERT_TRUE(opened);
        const StateStore store = opened.value();
        JobRecord record;
        record.definition = parseJobDefinition(minimalJob(), QStringLiteral("/p.plist")).value();
        record.supervisor = ProcessIdentity::of(::getpid());
        {
            auto lock = store.lock();
            ASSERT_TRUE(lock);
            ASSERT_TRUE(store.writeJob(record));
        }
        test::FakeSupervisorClock clock;
        int waits = 0;
        clock.onWait = [&] {
            if (!c.answerAfter || ++waits < *c.answerAfter)
                return;
            auto lock = store.lock();
            auto current = store.readJob(label);
            ASSERT_TRUE(current);
            current->handledSeq = current->requestSeq;
            ASSERT_TRUE(store.writeJob(*current));
        };
        const QString target = QStringLiteral("gui/%1/%2").arg(::getuid()).arg(label);
        EXPECT_EQ(runCommand({QStringLiteral("kickstart"), target}, timing, clock), c.expectedStatus);
        EXPECT_GE(clock.waited(), c.expectedWait);
        EXPECT_LT(clock.waited(), c.expectedWait + 100ms);
        auto lock = store.lock();
        store.removeJob(label);
    }

    std::signal(SIGUSR1, savedUsr1);
    if (savedState.isNull())
        qunsetenv("VANDRIL_LAUNCHD_STATE_DIR");
    else
        qputenv("VANDRIL_LAUNCHD_STATE_DIR", savedState);
}

TEST(ReportTest, listEscapesQuotesAndBackslashes)
{
    JobRecord record;
    record.definition = parseJobDefinition(minimalJob(), {}).value();
    record.definition.arguments.append(QStringLiteral("say \"hi\" \\ bye"));
    const QString listing = formatListEntry(record, false);
    EXPECT_TRUE(listing.contains(QStringLiteral("\t\t\"say \\\"hi\\\" \\\\ bye\";\n"))) << qPrintable(listing);
    EXPECT_TRUE(listing.contains(QStringLiteral("\t\"OnDemand\" = true;\n")));
    EXPECT_FALSE(listing.contains(QStringLiteral("\"PID\"")));
}

TEST(ReportTest, printNamesTheLastExitOrSignal)
{
    JobRecord record;
    record.definition = parseJobDefinition(minimalJob(), {}).value();
    EXPECT_TRUE(formatPrint(record, 501, false, false).contains(QStringLiteral("\tlast exit code = (never exited)\n")));
    record.lastWaitStatus = W_EXITCODE(3, 0);
    EXPECT_TRUE(formatPrint(record, 501, false, false).contains(QStringLiteral("\tlast exit code = 3\n")));
    record.lastWaitStatus = W_EXITCODE(0, SIGSEGV);
    EXPECT_TRUE(formatPrint(record, 501, false, false).contains(QStringLiteral("\tlast terminating signal = signal 11 (")));
    EXPECT_TRUE(formatPrint(record, 501, false, false).startsWith(QStringLiteral("gui/501/com.vandril.app = {\n")));
}

TEST(AutostartTest, execArgumentsAreQuotedForDesktopEntries)
{
    struct Case {
        QString argument;
        QString quoted;
    };
    const Case cases[] = {
        {QStringLiteral("/opt/vandril/launchctl"), QStringLiteral("/opt/vandril/launchctl")},
        {QStringLiteral("/home/a b/launchctl"), QStringLiteral("\"/home/a b/launchctl\"")},
        {QStringLiteral("/x/$HOME/`id`"), QStringLiteral("\"/x/\\$HOME/\\`id\\`\"")},
        {QStringLiteral("/x/say \"hi\""), QStringLiteral("\"/x/say \\\"hi\\\"\"")},
        {QStringLiteral("/x/back\\slash"), QStringLiteral("\"/x/back\\\\slash\"")},
        {QStringLiteral("/x/100%"), QStringLiteral("/x/100%%")},
        {QStringLiteral("/x/it's"), QStringLiteral("\"/x/it's\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.argument));
        EXPECT_EQ(quoteExecArgument(c.argument), c.quoted);
    }
    // The value escape doubles every backslash once more: four for one.
    EXPECT_EQ(execValue({QStringLiteral("/x/back\\slash"), QStringLiteral("load-login-agents")}),
              QStringLiteral("\"/x/back\\\\\\\\slash\" load-login-agents"));
}

TEST(AutostartTest, entryLivesInTheConfigFolder)
{
    EXPECT_EQ(autostartEntryPath(platform::Folders::forHome(QStringLiteral("/home/u"))),
              QStringLiteral("/home/u/.config/autostart/vandril-launchd.desktop"));

    const QString entry = QString::fromUtf8(autostartEntry(QStringLiteral("/a b/launchctl")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/a b/launchctl\" load-login-agents\n"))) << qPrintable(entry);
}

TEST(AutostartTest, entryAndItsFolderAreOpenToNobodyElseWhateverTheUmask)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const platform::Folders folders = platform::Folders::forHome(home.path());
    const QString entry = autostartEntryPath(folders);
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    const mode_t saved = ::umask(0);
    EXPECT_TRUE(ensureAutostartEntry(folders, QStringLiteral("/opt/launchctl")).ok());
    EXPECT_EQ(modeOf(entry), 0644u);
    EXPECT_EQ(modeOf(folders.autostart), 0755u);
    // The same text left writable by others is written again, not kept.
    ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0666), 0);
    EXPECT_TRUE(ensureAutostartEntry(folders, QStringLiteral("/opt/launchctl")).ok());
    EXPECT_EQ(modeOf(entry), 0644u);
    ::umask(saved);
}

TEST(JobFileTrustTest, onlyTheCallersOwnRegularFileThatNobodyElseCanChange)
{
    constexpr uid_t user = 1000;
    constexpr uid_t root = 0;
    const auto file = [](uid_t owner, unsigned mode) { return JobFileFacts{false, true, owner, mode}; };
    struct Case {
        const char* name;
        JobFileFacts facts;
        uid_t caller;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"own 0644", file(user, 0644), user, std::nullopt},
        {"own 0600", file(user, 0600), user, std::nullopt},
        {"own 0444", file(user, 0444), user, std::nullopt},
        {"root's, loaded by root", file(root, 0644), root, std::nullopt},
        {"root's, loaded by a user", file(root, 0644), user,
         QStringLiteral("refusing a LaunchAgent owned by another user (uid 0)")},
        {"a user's, loaded by root", file(user, 0644), root,
         QStringLiteral("refusing a LaunchAgent owned by another user (uid 1000)")},
        {"group-writable", file(user, 0664), user,
         QStringLiteral("refusing a LaunchAgent that is writable by other users (mode 0664)")},
        {"world-writable", file(user, 0602), user,
         QStringLiteral("refusing a LaunchAgent that is writable by other users (mode 0602)")},
        {"a link", JobFileFacts{true, false, user, 0777}, user,
         QStringLiteral("refusing a LaunchAgent that is a symbolic link")},
        {"not regular", JobFileFacts{false, false, user, 0644}, user,
         QStringLiteral("refusing a LaunchAgent that is not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(distrustOf(c.facts, c.caller), c.reason);
    }
}

TEST(StateStoreTest, oneFolderPerUserWhateverTheSessionsEnvironment)
{
    constexpr uid_t uid = 1000;
    const FolderFacts privateRuntime{true, uid, 0700};
    const auto environment = [](std::initializer_list<std::pair<const char*, const char*>> entries) {
        QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
        env.clear();
        for (const auto& [name, value] : entries)
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        return env;
    };
    const QString inRuntime = QStringLiteral("/run/user/1000/vandril-launchd");
    const QString inHome = QStringLiteral("/home/u/.local/state/vandril-launchd");
    struct Case {
        const char* name;
        QProcessEnvironment environment;
        std::optional<FolderFacts> runtime;
        QString accountHome;
        QString expected; // empty: no folder at all
    };
    const Case cases[] = {
        {"the override wins", environment({{"VANDRIL_LAUNCHD_STATE_DIR", "/t/state"}, {"HOME", "/home/u"}}),
         privateRuntime, QStringLiteral("/home/u"), QStringLiteral("/t/state")},
        {"desktop session", environment({{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/u"}}), privateRuntime,
         QStringLiteral("/home/u"), inRuntime},
        {"shell without XDG_RUNTIME_DIR", environment({{"HOME", "/home/u"}}), privateRuntime, QStringLiteral("/home/u"),
         inRuntime},
        {"XDG_RUNTIME_DIR elsewhere", environment({{"XDG_RUNTIME_DIR", "/tmp/mine"}, {"HOME", "/home/u"}}),
         privateRuntime, QStringLiteral("/home/u"), inRuntime},
        {"no runtime folder, with XDG_RUNTIME_DIR", environment({{"XDG_RUNTIME_DIR", "/tmp/mine"}, {"HOME", "/home/u"}}),
         std::nullopt, QStringLiteral("/home/u"), inHome},
        {"no runtime folder, without it", environment({{"HOME", "/home/u"}}), std::nullopt, QStringLiteral("/home/u"),
         inHome},
        {"runtime folder of another user", environment({{"HOME", "/home/u"}}), FolderFacts{true, 0, 0700},
         QStringLiteral("/home/u"), inHome},
        {"runtime folder open to others", environment({{"HOME", "/home/u"}}), FolderFacts{true, uid, 0755},
         QStringLiteral("/home/u"), inHome},
        {"runtime folder is a link", environment({{"HOME", "/home/u"}}), FolderFacts{false, uid, 0777},
         QStringLiteral("/home/u"), inHome},
        {"XDG_STATE_HOME", environment({{"HOME", "/home/u"}, {"XDG_STATE_HOME", "/data/state"}}), std::nullopt,
         QStringLiteral("/home/u"), QStringLiteral("/data/state/vandril-launchd")},
        {"HOME unset: the account's home", environment({}), std::nullopt, QStringLiteral("/home/u"), inHome},
        {"HOME relative: the account's home", environment({{"HOME", "home/u"}}), std::nullopt, QStringLiteral("/home/u"),
         inHome},
        {"no home at all", environment({}), std::nullopt, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = stateFolderFor(StateLocationFacts{uid, c.environment, c.runtime, c.accountHome});
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(chosen.ok());
            EXPECT_TRUE(chosen.error().message.contains(QStringLiteral("no folder for the service manager's state")));
            continue;
        }
        ASSERT_TRUE(chosen.ok()) << qPrintable(chosen.error().message);
        EXPECT_EQ(chosen.value(), c.expected);
        EXPECT_FALSE(chosen.value().startsWith(QStringLiteral("/tmp/"))) << "another user could take it first";
    }
}

} // namespace
} // namespace vandril::launchctl
