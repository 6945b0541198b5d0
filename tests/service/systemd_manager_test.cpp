#include "service/systemd_service_manager.h"
#include "service/systemd_unit.h"
#include "platform/detach.h"
#include "fake_clock.h"
#include "private_bus.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include <optional>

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

class SystemdManagerJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
        systemdSide = bus.connect(QStringLiteral("fake-systemd"));
        ASSERT_TRUE(systemdSide.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &systemd,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(systemdSide.registerService(QStringLiteral("org.freedesktop.systemd1")));
        manager = std::make_unique<service::SystemdServiceManager>(
            bus.connect(QStringLiteral("companion")),
            service::SystemdUnitFiles{folder.filePath(QStringLiteral("units")), folder.filePath(QStringLiteral("out")),
                                      folder.filePath(QStringLiteral("err"))},
            clock);
    }

    PrivateBus bus;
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

} // namespace
} // namespace vandril::test

#include "systemd_manager_test.moc"
