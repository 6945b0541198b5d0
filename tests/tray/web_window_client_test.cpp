/*
 * Drives the client that the tray uses for its web window against the real window process from the
 * bundle, and watches that process through /proc. The fixture gives the client a clock that stands
 * still until a test advances it, so the client's time limits run out only on purpose, while
 * waitUntil waits in real time for processes to start, answer and end. Signals from the client are
 * counted in `ended` and `ready`, which the tests read together with the process id and the logged
 * errors.
 */
#include "../service/service_fixture.h"
#include "shared/app_settings.h"
#include "tray/web_window_client.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

namespace vandril::test {
namespace {

using app::WebWindowClient;

// A process that has ended keeps its /proc entry until it is reaped, so false means ended and
// reaped. Id 0, which the client gives when it has no process, counts as not alive.
bool alive(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The tray's side against the real window process of the bundle.
class WebWindowClientTest : public ServiceFixture {
protected:
    // Handed to the client in SetUp, so that the tests can step to the exact millisecond at which
    // it runs out.
    static constexpr std::chrono::milliseconds kPreparedLifetime{20000};

    void SetUp() override
    {
        // The client's waits on the window process end only when a test
        // moves the time.
        clock.holdPauses = true;
        controller = makeController();
        appSettings = std::make_unique<app::AppSettings>(preferences);
        appSettings->setServerURLString(QStringLiteral("http://127.0.0.1:9"));
        app::WebWindowSettings settings;
        settings.program = qEnvironmentVariable("VANDRIL_BUNDLE_DIR") + QStringLiteral("/Contents/Helpers/vandril-web-window");
        settings.profileFolder = home.file(QStringLiteral("Data/WebProfile"));
        settings.downloadsFolder = home.file(QStringLiteral("Downloads"));
        settings.logger = &logger;
        settings.clock = &clock;
        settings.preparedLifetime = kPreparedLifetime;
        client = std::make_unique<WebWindowClient>(*controller, *appSettings, settings);
        // The client is also the context object, so the connection ends with it and no late signal
        // reaches the counters.
        QObject::connect(client.get(), &WebWindowClient::processEnded, client.get(), [this] { ++ended; });
        QObject::connect(client.get(), &WebWindowClient::processAnswered, client.get(), [this] { ++ready; });
    }

    void TearDown() override
    {
        // The client goes first because it was given references to the settings and the
        // controller.
        client.reset();
        appSettings.reset();
        controller.reset();
        settleProfileFolder(home.file(QStringLiteral("Data/WebProfile")));
    }

    // Quitting runs once the window process has agreed, and it ends.
    void quitAndExpectGone(qint64 pid)
    {
        int quits = 0;
        client->closeThenQuit([&] { ++quits; });
        // With the clock held, the client's own time limits cannot bring the quit about; it has to
        // come from the window process itself.
        ASSERT_TRUE(waitUntil([&] { return quits == 1; }, std::chrono::seconds(20)));
        EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
        EXPECT_TRUE(logger.errors.isEmpty());
    }

    RecordingLogger logger;
    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<app::AppSettings> appSettings;
    std::unique_ptr<WebWindowClient> client;
    int ended = 0;
    int ready = 0;
};

TEST(WebWindowRequests, TheWindowsButtonsAreTheSharedActions)
{
    using app::ServiceAction;
    using windowlink::MessageType;
    // An empty action means that the message asks for none of the shared actions, whether the
    // client handles it alone or it is not the window's to send.
    const struct {
        MessageType type;
        std::optional<ServiceAction> action;
    } cases[] = {
        {MessageType::openInBrowser, ServiceAction::openInBrowser},
        {MessageType::viewLogs, ServiceAction::viewLogs},
        {MessageType::startService, ServiceAction::startService},
        // The window's own bookkeeping is the client's, not an action.
        {MessageType::setZoom, std::nullopt},
        {MessageType::closed, std::nullopt},
        {MessageType::gotIt, std::nullopt},
        // Never from the window.
        {MessageType::state, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(app::requestedAction(c.type), c.action);
    }
}

TEST_F(WebWindowClientTest, TheTrayNeverLoadsTheWebEngine)
{
    client->present();
    ASSERT_TRUE(waitUntil([&] { return alive(client->processId()); }));
    // The client runs inside this test process, so its own memory map stands for the tray's.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6WebEngine"));
    QFile childMaps(QStringLiteral("/proc/%1/maps").arg(client->processId()));
    // Read again on every try, because the library is mapped only some time after the process
    // starts. The file is closed first since an open QFile cannot be opened again. Finding the
    // library here also shows that the search above looks for a name that really occurs.
    ASSERT_TRUE(waitUntil([&] {
        childMaps.close();
        return childMaps.open(QIODevice::ReadOnly) && childMaps.readAll().contains("libQt6WebEngineCore");
    }));
}

TEST_F(WebWindowClientTest, ACrashedWindowCostsOneLogLineAndTheNextShowStartsAfresh)
{
    client->present();
    const qint64 first = client->processId();
    ASSERT_TRUE(waitUntil([&] { return alive(first); }));
    ::kill(pid_t(first), SIGKILL);
    // The client learns of the death through the event loop; only after this signal are the id
    // cleared and the log line written for certain.
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(client->processId(), 0);
    ASSERT_EQ(logger.errors.size(), 1);
    EXPECT_TRUE(logger.errors.constFirst().contains(QStringLiteral("ended unexpectedly")));

    client->present();
    const qint64 second = client->processId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(waitUntil([&] { return alive(second); }));
}

TEST_F(WebWindowClientTest, TheWindowProcessNeverOutlivesTheTray)
{
    client->present();
    const qint64 pid = client->processId();
    ASSERT_TRUE(waitUntil([&] { return alive(pid); }));
    // The page has nothing to lose: the window closes, its process ends.
    quitAndExpectGone(pid);

    client->present();
    const qint64 next = client->processId();
    ASSERT_TRUE(waitUntil([&] { return alive(next); }));
    // The tray's side going closes the channel; the window process follows.
    client.reset();
    // The client is gone, so only /proc can tell. TearDown resets the empty pointer once more,
    // which does nothing.
    EXPECT_TRUE(waitUntil([&] { return !alive(next); }, std::chrono::seconds(10)));
}

TEST_F(WebWindowClientTest, ShowingALiveWindowAgainReusesItsProcess)
{
    client->present();
    const qint64 pid = client->processId();
    ASSERT_TRUE(waitUntil([&] { return alive(pid); }));
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        client->present();
        // Compared right after each call, so a process replaced in between would be noticed even
        // if a later one looked fine.
        EXPECT_EQ(client->processId(), pid);
    }
    // Asked to show and raise its window twice more, the same process runs on.
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(client->processId(), pid);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(logger.errors.isEmpty());
}

TEST_F(WebWindowClientTest, APreparedProcessIsTheOneShownOrEndsUnused)
{
    clock.holdPauses = true;
    struct Case {
        const char* name;
        bool shown;
    };
    for (const Case c : {Case{"never shown", false}, Case{"shown", true}}) {
        SCOPED_TRACE(c.name);
        // One client goes through both rounds, so the counts start over; the first round must
        // leave no process behind for the second to begin with a new one.
        ended = ready = 0;
        client->prepare();
        const qint64 pid = client->processId();
        // Up and greeting before the time moves: the process is real, the
        // time is not.
        ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
        // Opening the menu again starts nothing more and restarts the wait.
        clock.advance(kPreparedLifetime / 2);
        // The first wait would end at 20000 ms. Half of it, 10000, has passed here, and the
        // restarted wait ends at 30000.
        client->prepare();
        EXPECT_EQ(client->processId(), pid);
        if (c.shown) {
            client->present();
            EXPECT_EQ(client->processId(), pid);
            // It answers the show's ping.
            ASSERT_TRUE(waitUntil([&] { return ready == 2; }));
        }
        // Now at 29999 ms, well past the first limit, the process must still be there, which
        // proves the restart. The single millisecond that follows completes the second wait.
        clock.advance(kPreparedLifetime - std::chrono::milliseconds(1));
        EXPECT_EQ(client->processId(), pid);
        clock.advance(std::chrono::milliseconds(1));
        if (c.shown) {
            // Once shown, the process is no longer bound by the prepared lifetime, so it has to be
            // asked to quit before the common check of its end.
            EXPECT_EQ(client->processId(), pid);
            EXPECT_TRUE(alive(pid));
            int quits = 0;
            client->closeThenQuit([&] { ++quits; });
            ASSERT_TRUE(waitUntil([&] { return quits == 1; }, std::chrono::seconds(20)));
        }
        EXPECT_TRUE(waitUntil([&] { return ended == 1 && !alive(pid); }, std::chrono::seconds(10)));
        EXPECT_EQ(client->processId(), 0);
    }
    // Covers both rounds: neither an unused process running out its time nor a requested quit
    // counts as an error.
    EXPECT_TRUE(logger.errors.isEmpty()) << logger.errors.join(u'\n').toStdString();
}

TEST_F(WebWindowClientTest, QuittingWithAPreparedProcessEndsIt)
{
    clock.holdPauses = true;
    client->prepare();
    const qint64 pid = client->processId();
    // Waits only until the process exists, not until it has answered, so quitting must also work
    // this early.
    ASSERT_TRUE(waitUntil([&] { return alive(pid); }));
    quitAndExpectGone(pid);
}

} // namespace
} // namespace vandril::test
