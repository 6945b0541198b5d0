#include "tray/single_instance.h"

#include "fake_clock.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using vandril::app::SingleInstance;
using vandril::test::FakeClock;
using namespace std::chrono_literals;

namespace {

SingleInstance::Claim claimed(SingleInstance& instance, std::chrono::milliseconds answerTimeout = 5s)
{
    return vandril::test::runTask(instance.claim(answerTimeout)).value_or(SingleInstance::Claim::unanswered);
}

// What a run killed with SIGKILL leaves behind: a lock naming a process
// that is gone, and a socket file nobody listens on.
void leaveCrashedRun(const SingleInstance& instance)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile lock(instance.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nvandril-companion\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(instance.socketPath());
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(instance.socketPath()));
}

} // namespace

TEST(SingleInstance, SecondClaimAsksTheFirstToShowItself)
{
    QTemporaryDir runtime;
    FakeClock clock;
    SingleInstance first(runtime.path(), clock);
    ASSERT_EQ(claimed(first), SingleInstance::Claim::primary);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);

    // The lock is per process, so the second start is another process: the
    // real application, which must leave without starting anything.
    const QString executable = qEnvironmentVariable("VANDRIL_BUNDLE_DIR") + QStringLiteral("/bin/vandril-companion");
    ASSERT_TRUE(QFile::exists(executable)) << executable.toStdString();
    QTemporaryDir home;
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("VANDRIL_LAUNCHD_STATE_DIR"), home.path() + QStringLiteral("/state"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the sanitizer run this checks the child's exit status, which a
    // leak report about the widget toolkit's start-up would replace.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(executable, {});
    ASSERT_TRUE(second.waitForStarted());
    // The first answers from its event loop while the second waits.
    const bool finished = vandril::test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s);
    if (!finished) {
        second.kill();
        second.waitForFinished();
    }
    ASSERT_TRUE(finished) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(vandril::test::waitUntil([&] { return shown.count() == 1; }, 5s));
    // Nothing of the second start's own reached the fresh home.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(SingleInstance, CrashedRunDoesNotBlockTheNextStart)
{
    QTemporaryDir runtime;
    FakeClock clock;
    SingleInstance next(runtime.path(), clock);
    leaveCrashedRun(next);

    ASSERT_EQ(claimed(next), SingleInstance::Claim::primary);
    QSignalSpy shown(&next, &SingleInstance::activationRequested);
    // The new run listens on a fresh socket at the same path.
    QLocalSocket client;
    client.connectToServer(next.socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("show\n");
    ASSERT_TRUE(client.waitForBytesWritten(2000));
    EXPECT_TRUE(vandril::test::waitUntil([&] { return shown.count() == 1; }, 5s));
}

TEST(SingleInstance, OnlyTheShowRequestIsHonoured)
{
    QTemporaryDir runtime;
    FakeClock clock;
    SingleInstance first(runtime.path(), clock);
    ASSERT_EQ(claimed(first), SingleInstance::Claim::primary);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write(QByteArray(200, 'x'));
    ASSERT_TRUE(client.waitForBytesWritten(2000));
    // The first drops the connection without acting on it.
    EXPECT_TRUE(vandril::test::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5s));
    EXPECT_EQ(shown.count(), 0);
}

TEST(SingleInstance, UnansweredWhenTheHolderNeverListens)
{
    QTemporaryDir runtime;
    FakeClock clock;
    SingleInstance first(runtime.path(), clock);
    ASSERT_EQ(claimed(first), SingleInstance::Claim::primary);
    // A holder that stopped answering: its socket is gone but its lock is not.
    QFile::remove(first.socketPath());
    SingleInstance second(runtime.path(), clock);
    EXPECT_EQ(claimed(second, 300ms), SingleInstance::Claim::unanswered);
    EXPECT_EQ(clock.pauses.size(), 6);
}

// The holder took the lock but listens only later: the later start keeps
// asking, every 50 ms, without holding up the event loop meanwhile.
TEST(SingleInstance, AsksAgainUntilTheHolderListens)
{
    QTemporaryDir runtime;
    FakeClock clock;
    clock.holdPauses = true;
    SingleInstance second(runtime.path(), clock);
    QLockFile held(second.lockPath());
    ASSERT_TRUE(held.tryLock(0));

    std::optional<SingleInstance::Claim> claim;
    QObject context;
    QCoro::connect(second.claim(), &context, [&](SingleInstance::Claim result) { claim = result; });
    clock.advance(200ms);
    EXPECT_FALSE(claim);
    EXPECT_EQ(clock.pauses.size(), 5);

    QLocalServer holder;
    ASSERT_TRUE(holder.listen(second.socketPath()));
    clock.advance(50ms);
    ASSERT_EQ(claim, SingleInstance::Claim::forwarded);
    ASSERT_TRUE(vandril::test::waitUntil([&] { return holder.hasPendingConnections(); }));
    QLocalSocket* asked = holder.nextPendingConnection();
    ASSERT_TRUE(vandril::test::waitUntil([&] { return asked->canReadLine(); }));
    EXPECT_EQ(asked->readLine(), QByteArray("show\n"));
}

// A runtime folder nobody can make a lock in: no instance can tell whether
// another runs, so none may start (each would reconcile the service).
TEST(SingleInstance, NoLockMeansNoStart)
{
    QTemporaryDir root;
    const QString notAFolder = root.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FakeClock clock;
    SingleInstance first(notAFolder + QStringLiteral("/runtime"), clock);
    EXPECT_EQ(claimed(first), SingleInstance::Claim::unavailable);
    SingleInstance second(notAFolder + QStringLiteral("/runtime"), clock);
    EXPECT_EQ(claimed(second), SingleInstance::Claim::unavailable);
}
