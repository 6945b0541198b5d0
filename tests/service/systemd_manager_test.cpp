#include "service/systemd_service_manager.h"
#include "service/systemd_unit.h"
#include "platform/detach.h"
#include "platform/session_bus.h"
#include "fake_clock.h"
#include "private_bus.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include <optional>

#include <csignal>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;

// systemd's manager as far as a unit job goes: it takes each job and ends it
// only when the test says so.
class FakeSystemd final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    static QDBusObjectPath job(int number)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(number));
    }
    void end(int number, const QString& result)
    {
        Q_EMIT JobRemoved(uint(number), job(number), QString(service::kSystemdUnitName), result);
    }

    int jobs = 0;

public Q_SLOTS:
    void Subscribe() {}
    void ResetFailedUnit(const QString&) {}
    QDBusObjectPath StartUnit(const QString&, const QString&) { return job(++jobs); }

Q_SIGNALS:
    void JobRemoved(uint id, const QDBusObjectPath& job, const QString& unit, const QString& result);
};

// The test's clock, counting how often the manager reads it: the reads tell
// where the wait for a job stands.
class ReadClock final : public platform::Clock {
public:
    [[nodiscard]] TimePoint now() const override
    {
        ++reads;
        return time.now();
    }
    [[nodiscard]] QDateTime wallNow() const override { return time.wallNow(); }
    QCoro::Task<> pauseUnlessGone(std::chrono::milliseconds duration, const QObject* owner) override
    {
        return time.pauseUnlessGone(duration, owner);
    }
    [[nodiscard]] std::unique_ptr<platform::ClockTimer> repeat(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) override
    {
        return time.repeat(interval, std::move(tick));
    }

    FakeClock time;
    mutable int reads = 0;
};

QCoro::Task<> startInto(service::SystemdServiceManager& manager, std::optional<service::ManagerReply>& reply)
{
    reply = co_await manager.start();
}

QCoro::Task<> stateInto(service::SystemdServiceManager& manager, std::optional<service::JobState>& state)
{
    state = co_await manager.state();
}

QCoro::Task<> describeInto(service::SystemdServiceManager& manager,
                           std::optional<service::ManagerDescription>& described)
{
    described = co_await manager.describe();
}

// Lets a stopped bus daemon go on, whatever the test's outcome.
class Frozen final {
public:
    explicit Frozen(qint64 pid)
        : m_pid(static_cast<pid_t>(pid))
    {
        ::kill(m_pid, SIGSTOP);
    }
    ~Frozen() { thaw(); }
    Q_DISABLE_COPY_MOVE(Frozen)
    void thaw() const { ::kill(m_pid, SIGCONT); }

private:
    pid_t m_pid;
};

class SystemdManagerJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
        ASSERT_NO_FATAL_FAILURE(joinAsSystemd());
        companion = bus.connect(QStringLiteral("companion"));
        manager = std::make_unique<service::SystemdServiceManager>(
            companion,
            service::SystemdUnitFiles{folder.filePath(QStringLiteral("units")), folder.filePath(QStringLiteral("out")),
                                      folder.filePath(QStringLiteral("err"))},
            clock);
    }

    // systemd joins the bus, as it does again after the bus restarts.
    void joinAsSystemd()
    {
        systemdSide = bus.connect(QStringLiteral("fake-systemd"));
        ASSERT_TRUE(systemdSide.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &systemd,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(systemdSide.registerService(QStringLiteral("org.freedesktop.systemd1")));
    }

    PrivateBus bus;
    QDBusConnection companion{QString()};
    QTemporaryDir folder;
    FakeSystemd systemd;
    QDBusConnection systemdSide{QString()};
    ReadClock clock;
    std::unique_ptr<service::SystemdServiceManager> manager;
};

// A start waits for its own job to end for as long as the clock allows:
// another job's end wakes it to read the time, and once the time is up it
// answers as things stand instead of waiting on.
TEST_F(SystemdManagerJobs, AStartWaitsForItsJobAsLongAsTheClockAllows)
{
    struct Case {
        const char* name;
        std::chrono::seconds passed;     // on the clock when another job ends
        bool waitsOn;                    // still waiting after that
        QString ownResult;               // how its own job then ends
        int status;
    };
    const Case cases[] = {
        {"time left, its job done", 5s, true, QStringLiteral("done"), 0},
        {"time left, its job failed", 19s, true, QStringLiteral("failed"), 1},
        {"time up", 20s, false, {}, 0},
        {"long past", 600s, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.reads = 0;
        std::optional<service::ManagerReply> reply;
        platform::detach(startInto(*manager, reply));
        // The deadline set, the time left read, and the wait begun.
        ASSERT_TRUE(waitUntil([&] { return clock.reads >= 2; }));
        const int own = systemd.jobs;
        clock.time.advance(c.passed);
        systemd.end(1000 + own, QStringLiteral("done"));
        ASSERT_TRUE(waitUntil([&] { return clock.reads >= 3 || reply.has_value(); }));
        if (c.waitsOn) {
            ASSERT_TRUE(waitUntil([&] { return clock.reads >= 3; }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(reply.has_value());
            systemd.end(own, c.ownResult);
        }
        ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 5s));
        EXPECT_EQ(reply->status, c.status) << qPrintable(reply->output);
    }
}

// A bus daemon stopped with SIGSTOP takes calls and never answers: each call
// ends at its time-out as "the service manager does not answer", the greeting
// that comes before a new connection fails at once, and all is well again
// once the daemon goes on.
TEST_F(SystemdManagerJobs, AFrozenBusIsAManagerThatDoesNotAnswer)
{
    manager->setCallTimeout(300ms);
    ASSERT_TRUE(platform::busAnswers(bus.address(), 2s));
    {
        Frozen frozen(bus.pid());
        EXPECT_FALSE(platform::busAnswers(bus.address(), 200ms));

        std::optional<service::JobState> state;
        platform::detach(stateInto(*manager, state));
        ASSERT_TRUE(waitUntil([&] { return state.has_value(); }, 5s)) << "a read waits on a frozen bus";
        EXPECT_TRUE(state->unanswered);

        std::optional<service::ManagerReply> reply;
        platform::detach(startInto(*manager, reply));
        ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 5s)) << "a start waits on a frozen bus";
        EXPECT_TRUE(reply->unreachable());
        EXPECT_EQ(manager->failureText(*reply), QStringLiteral("The service manager does not answer."));

        // What the diagnostics report shows of the job.
        std::optional<service::ManagerDescription> described;
        platform::detach(describeInto(*manager, described));
        ASSERT_TRUE(waitUntil([&] { return described.has_value(); }, 5s));
        EXPECT_EQ(described->text, QStringLiteral("The service manager does not answer."));
    }
    EXPECT_TRUE(platform::busAnswers(bus.address(), 2s));
    std::optional<service::ManagerReply> reply;
    platform::detach(startInto(*manager, reply));
    ASSERT_TRUE(waitUntil([&] { return systemd.jobs > 0; }, 5s));
    systemd.end(systemd.jobs, QStringLiteral("done"));
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 5s));
    EXPECT_TRUE(reply->ok()) << qPrintable(reply->output);
}

// The bus restarts: every connection is lost, systemd joins the new bus, and
// the next start reaches it over a connection of its own, its job's end
// heard on it.
TEST_F(SystemdManagerJobs, AStartAfterTheBusRestartedReachesTheNewBus)
{
    int connections = 0;
    manager->setReconnect([&] { return bus.connect(QStringLiteral("companion-%1").arg(++connections)); });
    ASSERT_TRUE(bus.restart());
    ASSERT_TRUE(waitUntil([&] { return !companion.isConnected(); }, 5s));
    ASSERT_NO_FATAL_FAILURE(joinAsSystemd());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::optional<service::ManagerReply> reply;
        platform::detach(startInto(*manager, reply));
        const int before = systemd.jobs;
        ASSERT_TRUE(waitUntil([&] { return systemd.jobs > before || reply.has_value(); }, 5s));
        ASSERT_FALSE(reply.has_value()) << "not reached: " << qPrintable(reply->output);
        systemd.end(systemd.jobs, QStringLiteral("done"));
        ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 5s)) << "the job's end was not heard";
        EXPECT_TRUE(reply->ok()) << qPrintable(reply->output);
    }
    EXPECT_EQ(connections, 1) << "a connection that works is kept";
}

} // namespace
} // namespace vandril::test

#include "systemd_manager_test.moc"
