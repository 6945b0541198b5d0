/*
 * Lays out agent files in good and bad ways and checks which ones launchctl loads, with what
 * message, and whether a refused program ever ran. One table of cases feeds two tests: the first
 * bootstraps one agent at a time, the second puts the refused ones beside a good one and loads
 * them in a single login run. In both, a good agent is written first and the case's `make` then
 * alters it on disk, before launchctl is called. Each job writes a marker file when it runs, so a
 * missing marker is the evidence that nothing was started.
 */
#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vandril::test {
namespace {

const QString kLabel = QStringLiteral("com.vandril.trust");
// The same number is spelled out in the expected "uid 65534" text below, so the two must change
// together.
constexpr uid_t kNobody = 65534;

bool isRoot()
{
    return ::getuid() == 0;
}

// chmod ignores the umask, so the file gets exactly the mode that the expected message quotes. A
// failed ASSERT leaves only this helper, not the test that called it.
void setMode(const QString& file, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
}

// lchown acts on a link itself, not on its target. Handing a file to another user takes privilege,
// hence `needsRoot` on the cases that call this.
void giveAway(const QString& file)
{
    ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), kNobody, kNobody), 0);
}

// How one agent file is laid out: `make` turns the good agent written at
// `agent` into the case, using `spare` for whatever else it needs.
struct TrustCase {
    const char* name;
    std::function<void(const QString& agent, const QString& spare)> make;
    QString reason; // empty: the agent is trusted and loads
    bool needsRoot = false;
};

std::vector<TrustCase> trustCases()
{
    // The cases capture this by copy, because they are called after this function has returned and
    // a reference would dangle.
    const auto moveAside = [](const QString& agent, const QString& spare) {
        ASSERT_TRUE(QFile::rename(agent, spare));
    };
    return {
        {"regular 0644 file of our own", [](const QString&, const QString&) {}, {}},
        {"link to a file of our own",
         [=](const QString& agent, const QString& spare) {
             moveAside(agent, spare);
             ASSERT_TRUE(QFile::link(spare, agent));
         },
         QStringLiteral("refusing a LaunchAgent that is a symbolic link")},
        // The attack: another user's program run as the victim.
        {"link to another user's file",
         [=](const QString& agent, const QString& spare) {
             moveAside(agent, spare);
             // Only the target changes owner; the link made next is still the caller's. The
             // expected reason is therefore the link, not the owner.
             giveAway(spare);
             ASSERT_TRUE(QFile::link(spare, agent));
         },
         QStringLiteral("refusing a LaunchAgent that is a symbolic link"), true},
        {"link to /dev/zero",
         [](const QString& agent, const QString&) {
             ASSERT_TRUE(QFile::remove(agent));
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), agent));
         },
         QStringLiteral("refusing a LaunchAgent that is a symbolic link")},
        {"owned by another user", [](const QString& agent, const QString&) { giveAway(agent); },
         QStringLiteral("refusing a LaunchAgent owned by another user (uid 65534)"), true},
        {"group-writable", [](const QString& agent, const QString&) { setMode(agent, 0664); },
         QStringLiteral("refusing a LaunchAgent that is writable by other users (mode 0664)")},
        {"world-writable only", [](const QString& agent, const QString&) { setMode(agent, 0646); },
         QStringLiteral("refusing a LaunchAgent that is writable by other users (mode 0646)")},
        {"writable by everyone", [](const QString& agent, const QString&) { setMode(agent, 0666); },
         QStringLiteral("refusing a LaunchAgent that is writable by other users (mode 0666)")},
        // Opened without waiting for a writer, then refused.
        {"FIFO",
         [](const QString& agent, const QString&) {
             ASSERT_TRUE(QFile::remove(agent));
             // Mode 0600 gives no one else write access, so the file type is the only ground for
             // refusal.
             ASSERT_EQ(::mkfifo(QFile::encodeName(agent).constData(), 0600), 0);
         },
         QStringLiteral("refusing a LaunchAgent that is not a regular file")},
        {"folder",
         [](const QString& agent, const QString&) {
             ASSERT_TRUE(QFile::remove(agent));
             ASSERT_TRUE(QDir().mkdir(agent));
         },
         QStringLiteral("refusing a LaunchAgent that is not a regular file")},
    };
}

class LaunchctlTrustTest : public LaunchctlTest {
protected:
    // A job that leaves `ranMarker` behind when it runs at all.
    QString writeMarkingAgent(const QString& label, const QString& ranMarker) const
    {
        QVariantMap extra{{QStringLiteral("RunAtLoad"), true}};
        // `exec` puts sleep in the shell's place, so the job stays alive under one pid after
        // writing its marker. The marker path sits in single quotes and must not contain one.
        return writeShellAgent(label, QStringLiteral("echo ran > '%1'; exec sleep 300").arg(ranMarker), extra);
    }
};

TEST_F(LaunchctlTrustTest, onlyRegularFilesOfTheCallersOwnThatNobodyElseCanChangeAreLoaded)
{
    int index = 0;
    for (const TrustCase& c : trustCases()) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !isRoot())
            continue; // files cannot be given away
        const QString label = kLabel + QString::number(index);
        const QString ran = path(QStringLiteral("ran%1").arg(index));
        const QString agent = writeMarkingAgent(label, ran);
        c.make(agent, path(QStringLiteral("spare%1.plist").arg(index)));
        // Advances only for cases that ran, after label, marker and spare have used the number, so
        // no two cases share a file or a label.
        ++index;

        const ToolRun run = launchctl({QStringLiteral("bootstrap"), domain(), agent});
        // A FIFO without a writer or an endless device could block the reader, so finishing in
        // time is part of the result.
        EXPECT_FALSE(run.timedOut);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(run.status, 0) << qPrintable(run.err);
            EXPECT_TRUE(pollUntil([&] { return QFileInfo::exists(ran); }));
            EXPECT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
            continue;
        }
        EXPECT_EQ(run.status, 1);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a placeholder.
        EXPECT_EQ(run.err, QStringLiteral("Bootstrap failed: 1: Operation not permitted (%1: %2)\n").arg(agent, c.reason));
        EXPECT_EQ(launchctl({QStringLiteral("list"), label}).status, 113);
        EXPECT_FALSE(QFileInfo::exists(ran)) << "a refused agent's program ran";
    }
}

TEST_F(LaunchctlTrustTest, loginSkipsEachDistrustedAgentAloudAndLoadsTheRest)
{
    const QString ran = path(QStringLiteral("ran-good"));
    writeMarkingAgent(QStringLiteral("m.good"), ran);
    QStringList expected;
    int index = 0;
    for (const TrustCase& c : trustCases()) {
        if (c.reason.isEmpty() || (c.needsRoot && !isRoot()))
            continue;
        // Labels alternate, z-0, a-1, z-2 and so on, so refused agents sort both before and after
        // m.good.
        const QString agent = writeMarkingAgent(QStringLiteral("%1-%2").arg(index % 2 ? QLatin1Char('a') : QLatin1Char('z')).arg(index),
                                                path(QStringLiteral("ran%1").arg(index)));
        // Spares stay out of the folder, which would load them.
        c.make(agent, path(QStringLiteral("spare%1.plist").arg(index)));
        expected.append(QStringLiteral("launchctl: skipping %1: %2").arg(agent, c.reason));
        ++index;
    }

    const ToolRun login = launchctl({QStringLiteral("load-login-agents")});
    EXPECT_FALSE(login.timedOut);
    // One skipped agent is enough for status 1, even though m.good loads.
    EXPECT_EQ(login.status, 1);
    QStringList lines = login.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Both lists are sorted because the order of the messages is not part of the check; a missing,
    // extra or repeated line still fails.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(pollUntil([&] { return QFileInfo::exists(ran); }));
    EXPECT_TRUE(runningPid(QStringLiteral("m.good")));
    // `index` now holds the number of refused agents written: 9 as root, 7 otherwise.
    for (int i = 0; i < index; ++i)
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ran%1").arg(i)))) << "refused agent " << i << " ran";
}

} // namespace
} // namespace vandril::test
