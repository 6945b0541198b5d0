/*
 * Gives the service tests a controller whose surroundings are all fakes, and a second kind of
 * manager to move a job to or from. ServiceFixture owns the fakes and the temporary home, and
 * environment() bundles pointers to them into what the controller is built from. A test changes
 * that environment before the controller is made, or changes the fakes afterwards to play events.
 * The environment does not own the fakes, so a controller must not outlive the fixture.
 */
#pragma once

#include "platform/property_list.h"
#include "service/launch_agent.h"
#include "service/launchctl_service_manager.h"
#include "service/service_controller.h"
#include "fake_clock.h"
#include "service_fakes.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vandril::test {

// Shared so that the text a fake reply carries and the text expected in the state cannot drift
// apart.
inline const QString kBootstrapError = QStringLiteral("Bootstrap failed: 5: Input/output error");

// A service manager of no kind in particular, for the moves between two.
class FakeServiceManager final : public service::ServiceManager {
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("fake"); }
    [[nodiscard]] QString failureText(const service::ManagerReply& reply) const override { return reply.output; }
    [[nodiscard]] QString loadName() const override { return QStringLiteral("load"); }
    QCoro::Task<service::ManagerReply> enable(bool atLogin) override
    {
        // Asks whether a value is present, not whether it is true: false becomes true on
        // enable(true), while an unset value stays unset. A test that wants the flag followed must
        // set it first.
        if (startsAtLogin)
            startsAtLogin = atLogin;
        return record(QStringLiteral("enable"));
    }
    QCoro::Task<service::ManagerReply> load(QString) override
    {
        if (!answers)
            return record(QStringLiteral("load"));
        loaded = true;
        // A job already running stays so; a stopped one comes up only if runsAtLoad is set.
        running = running || runsAtLoad;
        return record(QStringLiteral("load"));
    }
    QCoro::Task<service::ManagerReply> unload() override
    {
        loaded = running = false;
        return record(QStringLiteral("unload"));
    }
    QCoro::Task<service::ManagerReply> start() override
    {
        // With an answer, the job runs only if it is loaded, so a start before a load leaves it
        // down. Without one, nothing changes.
        running = answers ? loaded : running;
        return record(QStringLiteral("start"));
    }
    // Goes into calls as "start", so a test cannot tell the two apart there.
    QCoro::Task<service::ManagerReply> restart() override { return start(); }
    QCoro::Task<service::ManagerReply> stop() override
    {
        // An answered stop ends the job; an unanswered one leaves it as it was.
        running = running && !answers;
        return record(QStringLiteral("stop"));
    }
    QCoro::Task<service::JobState> state() override
    {
        // The job as it is when the read begins; the answer may come later.
        service::JobState job;
        job.loaded = loaded;
        job.running = running;
        // The number never varies, so two reads of a running job look like the same process.
        job.pid = running ? 77 : 0;
        job.masked = masked;
        job.startsAtLogin = startsAtLogin;
        job.overriddenBy = overriddenBy;
        if (!answers) {
            // Starts over from an empty state, so nothing of the real job slips out beside the
            // unanswered flag.
            job = service::JobState();
            job.unanswered = true;
        }
        // Counted before the pause, so a test sees a slow read as soon as it has begun.
        ++reads;
        if (!readDelays.isEmpty())
            co_await clock->pause(readDelays.takeFirst());
        co_return job;
    }
    QCoro::Task<service::ManagerDescription> describe() override { co_return service::ManagerDescription{}; }
    void setChangeListener(std::function<void()> listener) override { m_listener = std::move(listener); }
    // Tests call this by hand after changing the fields; changing a field alone tells the listener
    // nothing.
    void announceChange()
    {
        if (m_listener)
            m_listener();
    }

    bool loaded = false;
    bool running = false;
    bool runsAtLoad = true;
    // False: every call goes unanswered, as on a frozen bus.
    bool answers = true;
    // What the manager's own records say of the job's definition.
    bool masked = false;
    // Unset stands for a manager that has no say on starting at login.
    std::optional<bool> startsAtLogin;
    QString overriddenBy;
    // Names in the order called, unanswered calls included. Reads of the state are counted in
    // reads instead.
    QStringList calls;
    int reads = 0;
    // How long each of the next reads takes to answer, on `clock`.
    QList<std::chrono::milliseconds> readDelays;
    // Must be set before readDelays is filled, since a delayed read pauses on it.
    platform::Clock* clock = nullptr;

private:
    std::function<void()> m_listener;

    QCoro::Task<service::ManagerReply> record(QString call)
    {
        // Noted before the answer is decided, so a call that fails as unreachable still shows up.
        calls << call;
        if (!answers)
            co_return service::ManagerReply{service::ManagerReply::kUnreachable, QStringLiteral("no answer")};
        co_return service::ManagerReply{};
    }
};

// A controller over a throw-away home folder and fake platform services.
// Nothing starts by itself unless a test asks for it.
class ServiceFixture : public ::testing::Test {
protected:
    // Both flags are off by default, so the controller begins neither its launch sequence nor its
    // polling. A test that needs another manager replaces env.manager in the result before moving
    // it into a controller.
    service::ServiceEnvironment environment(bool launchSequence = false, bool pollLoop = false)
    {
        service::ServiceEnvironment env;
        env.user = {home.folders(), 501};
        env.user.folders.systemServer = home.file(QStringLiteral("SystemLibrary/Vandril"));
        env.bundle = {home.file(QStringLiteral("App")), QStringLiteral("1.2.3"), QStringLiteral("42")};
        env.tools.launchctl = QStringLiteral("/fake/launchctl");
        env.services = {&preferences, &logger, &launchctl, &http, &clock, &watcher, &loginItem};
        // Real manager code over the fake launchctl, so tests can count the commands it issues.
        env.manager = std::make_shared<service::LaunchctlServiceManager>(
            service::LaunchctlClient(&launchctl, env.tools.launchctl, env.user.uid));
        // Nothing holds a port in this fake world.
        env.portOwner = [](quint16) { return std::optional<platform::PortOwner>(); };
        env.startLaunchSequence = launchSequence;
        env.startPollLoop = pollLoop;
        return env;
    }

    std::unique_ptr<service::ServiceController> makeController()
    {
        return std::make_unique<service::ServiceController>(environment());
    }

    [[nodiscard]] QString agentPath() const { return service::ServicePaths(home.folders()).launchAgentFile; }

    void writeAgent(const QVariantMap& dictionary)
    {
        const auto xml = platform::writeXmlPropertyList(dictionary);
        ASSERT_TRUE(xml.ok());
        // This path has to name the same file as agentPath(), or the controller would not see what
        // is written here.
        home.write(QStringLiteral(".local/share/LaunchAgents/com.vandril.app.plist"), xml.value());
    }

    void writeAgentWithPort(const QString& port)
    {
        // The port is a string, as environment variables are text.
        writeAgent({{QStringLiteral("Label"), QStringLiteral("com.vandril.app")},
                    {QStringLiteral("EnvironmentVariables"), QVariantMap{{QStringLiteral("PORT"), port}}}});
    }

    [[nodiscard]] QVariantMap readAgent() const
    {
        // A LaunchAgent that cannot be read gives an empty map, so a test sees missing keys rather
        // than a failure here.
        return service::readLaunchAgentDictionary(agentPath()).value_or(QVariantMap{});
    }

    // An executable with an optional package.json build number beside it.
    QString makeExecutable(const QString& relative, std::optional<int> build = std::nullopt)
    {
        home.write(relative, "#!/bin/sh\nexit 0\n");
        const QString path = home.file(relative);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (build) {
            // Drops the last path part: "App/Contents/Helpers/vandril" gives
            // "App/Contents/Helpers", and package.json lands next to the executable.
            const QString folder = relative.section(QLatin1Char('/'), 0, -2);
            home.write(folder + QStringLiteral("/package.json"),
                       QStringLiteral("{\"buildNumber\": %1}").arg(*build).toUtf8());
        }
        return path;
    }

    // GoogleTest builds a new fixture for each test, so these start fresh there, but rows looped
    // over inside one test share them and must reset what they change.
    FakeClock clock;
    TempHome home;
    MemoryPreferences preferences;
    RecordingLogger logger;
    FakeLaunchctl launchctl;
    FakeHttpClient http;
    FakeFileWatcher watcher;
    FakeLoginItem loginItem;
};

} // namespace vandril::test
