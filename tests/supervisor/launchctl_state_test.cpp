#include "launchctl_fixture.h"

#include "supervisor/commands.h"

#include "supervisor/process_identity.h"
#include "platform/files.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vandril::test {
namespace {

const QString kLabel = QStringLiteral("com.vandril.state");

// State kept in the home folder outlives a reboot. After one, the pids and
// start times in old records may belong to new, unrelated processes: such a
// record must neither show the job as loaded nor get anything signalled.
TEST_F(LaunchctlTest, recordsFromAnEarlierBootAreStale)
{
    // Makes the state folder.
    ASSERT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);

    // An unrelated process that happens to have the recorded pid and start time.
    const pid_t bystander = ::fork();
    ASSERT_GE(bystander, 0);
    if (bystander == 0) {
        ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(pollUntil([&] { return launchctl::ProcessIdentity::of(bystander).startTime != 0; }));
    const QString identity = QStringLiteral(R"({"pid": %1, "start": "%2", "boot": "00000000-0000-0000-0000-000000000000"})")
                                 .arg(bystander)
                                 .arg(launchctl::ProcessIdentity::of(bystander).startTime);
    // The record as the earlier boot left it.
    const QString record = QStringLiteral(R"({"definition": {"label": "%1", "program": "/bin/sleep",
        "arguments": ["/bin/sleep", "300"]}, "supervisor": %2, "process": %2})")
                               .arg(kLabel, identity);
    const QString file = m_state + QStringLiteral("/jobs/") + kLabel + QStringLiteral(".job");
    ASSERT_TRUE(platform::files::writeFile(file, record.toUtf8()).ok());

    EXPECT_EQ(launchctl({QStringLiteral("list"), kLabel}).status, 113);
    EXPECT_EQ(launchctl({QStringLiteral("bootout"), target(kLabel)}).status, 3);
    EXPECT_TRUE(isProcessAlive(bystander)) << "a stale record's pid was signalled";
    EXPECT_FALSE(QFileInfo::exists(file)) << "the stale record stays behind";
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, nullptr, 0);
}

// Two sessions of one user, one with XDG_RUNTIME_DIR and one without (a shell
// over su or ssh), see the same jobs.
TEST_F(LaunchctlTest, oneViewOfTheJobsWhateverTheRuntimeFolder)
{
    if (QFileInfo(QStringLiteral("/run/user/%1").arg(m_uid)).isDir())
        GTEST_SKIP() << "this user's real runtime folder would hold the state";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QStringList bare = m_environment.filter(QRegularExpression(QStringLiteral("^(?!VANDRIL_LAUNCHD_STATE_DIR=)")));
    QStringList desktop = bare;
    desktop << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
    const auto tool = [](const QStringList& arguments, const QStringList& environment) {
        return runTool(QStringLiteral(VANDRIL_LAUNCHCTL_PATH), arguments, environment);
    };

    const QString plist = writeAgent(kLabel, {{QStringLiteral("ProgramArguments"), QStringList{QStringLiteral("/bin/sleep"), QStringLiteral("300")}},
                                              {QStringLiteral("RunAtLoad"), true}});
    const ToolRun boot = tool({QStringLiteral("bootstrap"), domain(), plist}, desktop);
    ASSERT_EQ(boot.status, 0) << qPrintable(boot.err);
    const ToolRun seen = tool({QStringLiteral("list"), kLabel}, bare);
    EXPECT_EQ(seen.status, 0) << qPrintable(seen.err);
    const auto pid = pidInListing(seen.out);
    EXPECT_TRUE(pid);
    EXPECT_EQ(tool({QStringLiteral("bootout"), target(kLabel)}, bare).status, 0);
    EXPECT_EQ(tool({QStringLiteral("list"), kLabel}, desktop).status, 113);
    if (pid) {
        EXPECT_TRUE(pollUntil([&] { return !isProcessAlive(*pid); }));
    }
    // Whatever went wrong, nothing outlives the test.
    (void)tool({QStringLiteral("bootout"), target(kLabel)}, desktop);
    EXPECT_TRUE(QFileInfo(m_home + QStringLiteral("/.local/state/vandril-launchd")).isDir());
}

// The command line asks in its own process what `launchctl list` would say;
// the answer must be the tool's, word for word, loaded or not.
TEST_F(LaunchctlTest, listInProcessAnswersAsTheTool)
{
    const QString plist = writeShellAgent(kLabel, QStringLiteral("exec sleep 300"), {{QStringLiteral("RunAtLoad"), true}});
    ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), plist}).status, 0);
    ASSERT_TRUE(pollUntil([&] { return runningPid(kLabel).has_value(); }));

    // This process sees the tool's home and state folder while it asks.
    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved;
    for (const QString& entry : std::as_const(m_environment)) {
        const QByteArray name = entry.section(QLatin1Char('='), 0, 0).toUtf8();
        saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt});
        qputenv(name.constData(), entry.section(QLatin1Char('='), 1).toUtf8());
    }
    for (const QString& label : {kLabel, QStringLiteral("com.vandril.none")}) {
        SCOPED_TRACE(label.toStdString());
        const ToolRun tool = launchctl({QStringLiteral("list"), label});
        const launchctl::CapturedRun inProcess = launchctl::listInProcess(label);
        EXPECT_EQ(inProcess.status, tool.status);
        EXPECT_EQ(inProcess.standardOutput, tool.out);
        EXPECT_EQ(inProcess.standardError, tool.err);
    }
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

} // namespace
} // namespace vandril::test
