// The update controller against the real stand-in server on loopback: the
// server's settings file steers each reply, the self-update facility is a
// recording fake.

#include "fake_clock.h"
#include "platform/network_http_client.h"
#include "test_support.h"
#include "update_fakes.h"
#include "updates/update_controller.h"
#include "free_port.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QTest>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;

// Goes both into the controller's environment and into the addresses feed() expects, so the two
// agree.
constexpr auto kFeedHost = "feed.example.test";

// Runs the server as a process of its own, with its data in a temporary home. The controller gets
// a counting HTTP client, a fake clock and a fake facility, so its loop moves on when a test
// advances the clock.
class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before a controller exists, so that even the loop's first pause waits for the test.
        m_clock.holdPauses = true;
        startServer();
    }

    void TearDown() override
    {
        // The loop holds the controller weakly: once it is gone the loop ends
        // and sends nothing more, however much time passes.
        m_controller.reset();
        // A request already sent still has to finish; only then is the number of requests taken
        // below final.
        EXPECT_TRUE(waitUntil([&] { return m_http.inFlight == 0; }, 5s));
        EXPECT_EQ(m_clock.heldPauses(), 0);
        const int sent = m_http.urls.size();
        // Ten minutes are far longer than the loop's pause of 5 seconds, so a loop still alive
        // would send something here.
        m_clock.advance(10min);
        EXPECT_EQ(m_http.urls.size(), sent);
        stopServer();
    }

    void startServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The server takes its port and data folder from these two variables. The folder is the
        // one serve() writes to, which is how a test steers the replies.
        env.insert(QStringLiteral("PORT"), QString::number(m_port));
        env.insert(QStringLiteral("DATA_DIR"), m_data.path());
        m_server.setProcessEnvironment(env);
        m_server.setWorkingDirectory(m_data.path());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral(VANDRIL_DEMO_SERVER_PATH), {});
        ASSERT_TRUE(m_server.waitForStarted(5000));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // Output can come in pieces, so it is gathered up to the first line break. A server that
        // exits ends the wait early, and otherwise it gives up after about 10 seconds.
        while (!out.contains('\n') && m_server.state() == QProcess::Running && clock.elapsed() < 10'000) {
            m_server.waitForReadyRead(100);
            out += m_server.readAllStandardOutput();
        }
        // A started process may not accept connections yet; this line tells that it does. Failing
        // here, within SetUp(), keeps the test body from running.
        ASSERT_TRUE(out.contains("listening")) << out.constData();
    }

    void stopServer()
    {
        // A test may stop the server itself, and TearDown() then calls this a second time.
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    void makeController(bool loop = true)
    {
        updates::UpdateEnvironment env;
        env.serverURL = [this] { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); };
        env.dataDirectory = [this] { return m_data.path(); };
        env.makeUpdater = [this](updates::UpdaterDelegate& delegate) {
            auto updater = std::make_unique<FakeUpdater>(delegate);
            // A plain pointer for tests to look through. Ownership goes to the controller with the
            // returned object, so this must not be used after m_controller is reset.
            m_updater = updater.get();
            return updater;
        };
        env.activateApplication = [this] { ++m_activations; };
        env.feedHost = QString::fromLatin1(kFeedHost);
        env.http = &m_http;
        env.clock = &m_clock;
        // Without the loop the controller sends no requests of its own, which suits tests that
        // call it directly.
        env.startTriggerLoop = loop;
        m_controller = std::make_unique<updates::UpdateController>(env);
    }

    // The server reads this file on every request.
    void serve(const QByteArray& reply) { m_data.write(QStringLiteral("demo-server/update.json"), reply); }

    // Lets the loop's pause run out `count` times, `step` of virtual time
    // each, and waits for each request it sends to be answered.
    void waitForAnswers(int count, std::chrono::milliseconds step = updates::kTriggerInterval)
    {
        for (int i = 0; i < count; ++i) {
            // One held pause and nothing in flight mean the loop is at rest. Advancing earlier
            // could find no pause to end, and the wait below would then time out.
            ASSERT_TRUE(waitUntil([&] { return m_clock.heldPauses() == 1 && m_http.inFlight == 0; }, 10s));
            const int target = m_http.finished + 1;
            m_clock.advance(step);
            ASSERT_TRUE(waitUntil([&] { return m_http.finished >= target; }, 10s));
        }
    }

    // Lets the loop run, one answer at a time, until `done` holds.
    [[nodiscard]] bool answersUntil(const std::function<bool()>& done)
    {
        // Ten answers at most, so a condition that is not met gives false instead of an endless
        // loop. One that holds already lets no time pass.
        for (int i = 0; i < 10 && !done(); ++i)
            waitForAnswers(1);
        return done();
    }

    [[nodiscard]] QString feed(const char* file) const
    {
        return QLatin1String("https://") + QLatin1String(kFeedHost) + QLatin1String("/app/v1/") + QLatin1String(file);
    }

    FakeClock m_clock;
    TempHome m_data;
    quint16 m_port = freePort();
    QProcess m_server;
    platform::NetworkHttpClient m_network;
    // Must stay below m_network, which it refers to, because members are created in the order they
    // are declared.
    CountingHttpClient m_http{m_network};
    FakeUpdater* m_updater = nullptr;
    int m_activations = 0;
    // Declared last and so destroyed first, as it works with the clock, client and folder above.
    std::unique_ptr<updates::UpdateController> m_controller;
};

TEST_F(UpdateControllerTest, StartsWithAutomaticChecksAndDownloadsOffAndPollsEveryFiveSecondsOneAtATime)
{
    makeController();
    EXPECT_FALSE(m_updater->automaticChecks);
    EXPECT_FALSE(m_updater->automaticDownloads);
    EXPECT_EQ(m_controller->channel(), QStringLiteral("stable"));
    EXPECT_TRUE(m_http.urls.isEmpty()) << "the first request waits for the first pause";

    ASSERT_NO_FATAL_FAILURE(waitForAnswers(3));
    // A request sent before the last one was answered would raise this to 2.
    EXPECT_EQ(m_http.mostInFlight, 1);
    for (const auto pause : std::as_const(m_clock.pauses))
        EXPECT_EQ(pause, 5s);
    EXPECT_EQ(m_http.urls.first(), QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/meta/update").arg(m_port)));
}

TEST_F(UpdateControllerTest, ChannelAndAutomaticChecksFollowTheServer)
{
    makeController();
    EXPECT_EQ(m_controller->feedURLString(), feed("appcast-intel.xml"));

    serve(R"({"data": {"autoUpdateEnabled": true, "channel": "beta"}})");
    ASSERT_TRUE(answersUntil([&] { return m_updater->automaticChecks; }));
    EXPECT_EQ(m_controller->channel(), QStringLiteral("beta"));
    EXPECT_EQ(m_controller->feedURLString(), feed("appcast-beta-intel.xml"));

    // A missing switch counts as off, while a missing channel keeps the last one.
    serve(R"({"data": {}})");
    ASSERT_TRUE(answersUntil([&] { return !m_updater->automaticChecks; }));
    EXPECT_EQ(m_controller->channel(), QStringLiteral("beta")) << "a missing channel leaves it as it was";

    // The name is kept as sent but matched by case: "Beta" is not "beta" and gets the ordinary
    // feed.
    serve(R"({"data": {"channel": "Beta"}})");
    ASSERT_TRUE(answersUntil([&] { return m_controller->channel() == QStringLiteral("Beta"); }));
    EXPECT_EQ(m_controller->feedURLString(), feed("appcast-intel.xml"));
    // Each change reached the facility once, not at every reply.
    EXPECT_EQ(m_updater->automaticCheckSettings, (QList<bool>{false, true, false}));
}

TEST_F(UpdateControllerTest, TopLevelReplyAndStringDataAreReadFromTheTop)
{
    makeController();
    serve(R"({"autoUpdateEnabled": true, "channel": "beta"})");
    ASSERT_TRUE(answersUntil([&] { return m_updater->automaticChecks && m_controller->channel() == QStringLiteral("beta"); }));

    // Here "data" is text and not an object, so the fields beside it are the ones that count.
    serve(R"({"data": "later", "autoUpdateEnabled": false, "channel": "stable"})");
    ASSERT_TRUE(answersUntil([&] { return !m_updater->automaticChecks && m_controller->channel() == QStringLiteral("stable"); }));

    // 200 with a body that is not JSON: no channel, and automatic checks off.
    serve(R"({"data": {"autoUpdateEnabled": true}})");
    // Checks have to be on first, or the switch to off that follows could not be seen.
    ASSERT_TRUE(answersUntil([&] { return m_updater->automaticChecks; }));
    serve(R"({"status": 200, "body": "not json"})");
    ASSERT_TRUE(answersUntil([&] { return !m_updater->automaticChecks; }));
    EXPECT_EQ(m_controller->channel(), QStringLiteral("stable"));
}

TEST_F(UpdateControllerTest, ErrorStatusAndNoServerChangeNothing)
{
    makeController();
    serve(R"({"data": {"autoUpdateEnabled": true, "channel": "beta", "applyRequested": false}})");
    ASSERT_TRUE(answersUntil([&] { return m_updater->automaticChecks; }));

    // This body contradicts each current setting and asks for a check too, so reading any of it
    // despite the 500 would show below.
    serve(R"({"status": 500, "body": {"data": {"autoUpdateEnabled": false, "channel": "stable", "applyRequested": true}}})");
    // No change is expected that could be waited for, so three whole answers go by before looking.
    ASSERT_NO_FATAL_FAILURE(waitForAnswers(3));
    EXPECT_TRUE(m_updater->automaticChecks);
    EXPECT_EQ(m_controller->channel(), QStringLiteral("beta"));
    EXPECT_TRUE(m_updater->feedsChecked.isEmpty());

    stopServer();
    // Requests must also finish when no server is there, or this wait would time out.
    ASSERT_NO_FATAL_FAILURE(waitForAnswers(3));
    EXPECT_TRUE(m_updater->automaticChecks);
    EXPECT_EQ(m_controller->channel(), QStringLiteral("beta"));
    EXPECT_TRUE(m_updater->feedsChecked.isEmpty());
}

TEST_F(UpdateControllerTest, ApplyRequestChecksOnceAndRemovesTheRequestFile)
{
    serve(R"({"data": {"channel": "beta"}})");
    // The server finds this file in its data folder and asks for the update on its own; the reply
    // set above does not mention one.
    m_data.write(QStringLiteral("updates/apply.json"), R"({"requestedAt": 1})");
    makeController();

    ASSERT_TRUE(answersUntil([&] { return !m_updater->feedsChecked.isEmpty(); }));
    EXPECT_FALSE(QFile::exists(m_data.file(QStringLiteral("updates/apply.json"))));
    // The channel of the same reply already applies to the check it starts.
    EXPECT_EQ(m_updater->feedsChecked, QStringList{feed("appcast-beta-intel.xml")});
    EXPECT_EQ(m_activations, 1);

    // With the file gone the server stops asking; much later nothing more happens.
    ASSERT_NO_FATAL_FAILURE(waitForAnswers(3, 10min));
    // Three pauses of 10 minutes go well past the 60 seconds in which repeats are held back, so
    // the count stays at 1 because the file is gone.
    EXPECT_EQ(m_updater->feedsChecked.size(), 1);
}

TEST_F(UpdateControllerTest, RepeatedApplyRequestsWithinSixtySecondsStartOneCheck)
{
    // Written into the reply itself, so the request comes back every time; there is no file whose
    // removal would end it.
    serve(R"({"data": {"applyRequested": true}})");
    makeController();
    ASSERT_TRUE(answersUntil([&] { return !m_updater->feedsChecked.isEmpty(); }));

    // Every answer of the next 60 seconds asks again; none of them acts.
    ASSERT_NO_FATAL_FAILURE(waitForAnswers(12));
    EXPECT_EQ(m_updater->feedsChecked.size(), 1) << "60 seconds are not more than 60 seconds";

    // The 12 answers took 12 x 5 = 60 seconds, which is still too soon. The 13th comes at 65
    // seconds and may start the second check.
    ASSERT_NO_FATAL_FAILURE(waitForAnswers(1));
    EXPECT_EQ(m_updater->feedsChecked.size(), 2);
}

TEST_F(UpdateControllerTest, UserInitiatedCheckActivatesThenAsksTheFacility)
{
    // With the loop off, a request to the server could only come from the user's check, and none
    // is expected.
    makeController(false);
    m_controller->checkForUpdates();
    EXPECT_EQ(m_activations, 1);
    EXPECT_EQ(m_updater->feedsChecked, QStringList{feed("appcast-intel.xml")});
    EXPECT_TRUE(m_http.urls.isEmpty());
}

TEST_F(UpdateControllerTest, RelaunchNoticeLeavesTheRestartMarker)
{
    makeController(false);
    const QString marker = m_data.file(QStringLiteral("updates/service-restart-pending"));
    // Shows that the controller has to create the folder as well as the marker.
    ASSERT_FALSE(QDir(m_data.file(QStringLiteral("updates"))).exists());

    m_updater->announceRelaunch();
    EXPECT_TRUE(QFile::exists(marker));
    // read() also answers empty for a missing file, so it is the line before that proves the
    // marker is there.
    EXPECT_TRUE(m_data.read(QStringLiteral("updates/service-restart-pending")).isEmpty());

    // An old marker with content is replaced by an empty one.
    m_data.write(QStringLiteral("updates/service-restart-pending"), "stale");
    m_updater->announceRelaunch();
    EXPECT_TRUE(m_data.read(QStringLiteral("updates/service-restart-pending")).isEmpty());
}

} // namespace
} // namespace vandril::test
