#include "../service/service_fixture.h"
#include "shared/app_settings.h"
#include "tray/web_window_client.h"
#include "windowlink/window_link.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <csignal>

namespace vandril::test {
namespace {

using app::WebWindowClient;
using namespace std::chrono_literals;

// Running, not a zombie waiting to be reaped.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// Ignores SIGTERM: a stand-in playing a hung process does once its shell
// has run the trap, which a busy machine may not have done by the time the
// process is merely there.
bool ignoresTerm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigIgn:"))
            continue;
        bool ok = false;
        const qulonglong ignored = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (ignored & (1ULL << (SIGTERM - 1))) != 0;
    }
    return false;
}

// Frames as the window process writes them, for printf in a shell.
constexpr char kHello[] = R"(printf '\000\000\000\026{"v":2,"type":"hello"}' >&3)";

// The tray's side against stand-ins for the window process that misbehave:
// shell scripts in place of Contents/Helpers/vandril-web-window.
class WebWindowFaults : public ServiceFixture {
protected:
    void SetUp() override
    {
        clock.holdPauses = true;
        controller = makeController();
        appSettings = std::make_unique<app::AppSettings>(preferences);
    }

    void TearDown() override
    {
        client.reset();
        for (const qint64 pid : started)
            EXPECT_FALSE(alive(pid)) << "a stand-in outlived the client: " << pid;
    }

    // A client whose window program runs `script`.
    void useHelper(const QString& script)
    {
        const QString program = home.file(QStringLiteral("helper.sh"));
        home.write(QStringLiteral("helper.sh"), "#!/bin/sh\n" + script.toUtf8() + "\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        app::WebWindowSettings settings;
        settings.program = program;
        settings.profileFolder = home.file(QStringLiteral("Data/WebProfile"));
        settings.downloadsFolder = home.file(QStringLiteral("Downloads"));
        settings.logger = &logger;
        settings.clock = &clock;
        client = std::make_unique<WebWindowClient>(*controller, *appSettings, settings);
        QObject::connect(client.get(), &WebWindowClient::processEnded, client.get(), [this] { ++ended; });
        QObject::connect(client.get(), &WebWindowClient::processAnswered, client.get(), [this] { ++ready; });
        QObject::connect(client.get(), &WebWindowClient::windowUnavailable, client.get(),
                         [this](const QString& reason) { told.append(reason); });
    }

    qint64 present()
    {
        client->present();
        const qint64 pid = client->processId();
        started.append(pid);
        return pid;
    }

    RecordingLogger logger;
    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<app::AppSettings> appSettings;
    std::unique_ptr<WebWindowClient> client;
    QList<qint64> started;
    QStringList told;
    int ended = 0;
    int ready = 0;
};

// A helper that never answers, and ignores SIGTERM: the user hears of it,
// it is killed after the grace period, and the next show starts afresh.
TEST_F(WebWindowFaults, AHelperThatNeverAnswersIsEndedAndTheNextShowStartsAfresh)
{
    struct Case {
        const char* name;
        QString script;
        bool greets;
    };
    const Case cases[] = {
        {"silent from the start", QStringLiteral("trap '' TERM\nexec sleep 600"), false},
        {"greets, then hangs", QString::fromLatin1(kHello) + QStringLiteral("\ntrap '' TERM\nexec sleep 600"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useHelper(c.script);
        ended = ready = 0;
        told.clear();
        const qint64 first = present();
        ASSERT_TRUE(waitUntil([&] { return ignoresTerm(first); }));
        std::chrono::milliseconds answer = WebWindowClient::kGreetingTimeout;
        if (c.greets) {
            ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
            // Shown again: this time an answer is due within its own time.
            client->present();
            answer = WebWindowClient::kAnswerTimeout;
        }
        clock.advance(answer - 1ms);
        EXPECT_TRUE(told.isEmpty());
        clock.advance(1ms);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.constFirst().contains(QStringLiteral("Vandril window"))) << told.constFirst().toStdString();
        // SIGTERM is ignored; SIGKILL follows after the grace period.
        EXPECT_TRUE(alive(first));
        // Asked for meanwhile: the new process starts once the old is gone.
        client->present();
        clock.advance(WebWindowClient::kKillGrace);
        ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
        EXPECT_FALSE(alive(first));
        const qint64 second = client->processId();
        started.append(second);
        EXPECT_NE(second, 0);
        EXPECT_NE(second, first);
        EXPECT_EQ(told.size(), 1);
        EXPECT_LE(logger.errors.size(), 3) << logger.errors.join(u'\n').toStdString();
        client.reset();
        logger.errors.clear();
    }
}

// A helper that floods the channel with frames that cannot be read costs a
// bounded amount of work and log, not a core and a log line per frame.
TEST_F(WebWindowFaults, AHelperWritingWhatCannotBeReadIsCutOff)
{
    const struct {
        const char* name;
        QString script;
        const char* told;
    } cases[] = {
        {"malformed frames",
         QString::fromLatin1(kHello)
             + QStringLiteral("\nwhile :; do printf '\\000\\000\\000\\002{]' >&3 || exit 0; done"),
         "cannot be read"},
        {"garbage", QStringLiteral("exec cat /dev/zero /dev/urandom >&3"), "cannot be read"},
        {"another version", QStringLiteral(R"(printf '\000\000\000\026{"v":1,"type":"hello"}' >&3
exec sleep 600)"),
         "another version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useHelper(c.script);
        ended = 0;
        told.clear();
        const qint64 pid = present();
        ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }));
        EXPECT_TRUE(told.constFirst().contains(QString::fromLatin1(c.told))) << told.constFirst().toStdString();
        // Ended on SIGTERM, no waiting needed.
        ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
        EXPECT_FALSE(alive(pid));
        EXPECT_LE(logger.errors.size(), windowlink::WindowLink::kLoggedDrops + 2)
            << logger.errors.join(u'\n').toStdString();
        EXPECT_EQ(client->processId(), 0);
        client.reset();
        logger.errors.clear();
    }
}

// Quitting does not wait on a window process that has stopped answering.
TEST_F(WebWindowFaults, QuittingPastAHungWindowTakesBoundedTime)
{
    useHelper(QString::fromLatin1(kHello) + QStringLiteral("\ntrap '' TERM\nexec sleep 600"));
    const qint64 pid = present();
    ASSERT_TRUE(waitUntil([&] { return ready == 1 && ignoresTerm(pid); }));
    int quits = 0;
    client->closeThenQuit([&] { ++quits; });
    clock.advance(WebWindowClient::kAnswerTimeout + WebWindowClient::kKillGrace);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_FALSE(alive(pid));
}

// The window closed, but its process stays: it gets the grace period, then
// SIGTERM, then SIGKILL, and the next show starts afresh.
TEST_F(WebWindowFaults, AProcessThatStaysAfterItsWindowClosedIsEnded)
{
    useHelper(QString::fromLatin1(kHello) + QStringLiteral(R"(
printf '\000\000\000\027{"v":2,"type":"closed"}' >&3
trap '' TERM
exec sleep 600)"));
    const qint64 first = present();
    ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
    // The grace period starts when the close is read.
    ASSERT_TRUE(waitUntil([&] { return clock.heldPauses() == 2 && ignoresTerm(first); }));
    clock.advance(WebWindowClient::kExitGrace + WebWindowClient::kKillGrace - 1ms);
    EXPECT_TRUE(alive(first));
    EXPECT_EQ(ended, 0);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(alive(first));
    const qint64 second = present();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    // Not the user's news: the window had closed as asked.
    EXPECT_TRUE(told.isEmpty());
}

// The first-run sheet sent ends once, however it goes: answered, with its
// window, or with its process; the panel's window waits on nothing else.
TEST_F(WebWindowFaults, TheSheetSentEndsOnceHoweverItGoes)
{
    const struct {
        const char* name;
        const char* after;
        bool sheetSent;
        int ends;
    } cases[] = {
        {"answered", R"(printf '\000\000\000\027{"v":2,"type":"got-it"}' >&3)", true, 1},
        {"its window closed", R"(printf '\000\000\000\027{"v":2,"type":"closed"}' >&3)", true, 1},
        {"its process ended", "exit 3", true, 1},
        {"its window closed, no sheet sent", R"(printf '\000\000\000\027{"v":2,"type":"closed"}' >&3)", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString marker = home.file(QStringLiteral("sheet-sent"));
        QFile::remove(marker);
        // Told by the test once the sheet has gone out, since the window
        // ends a sheet only after it was asked for one.
        useHelper(QString::fromLatin1(kHello)
                  + QStringLiteral("\nwhile [ ! -e '%1' ]; do sleep 0.05; done\n").arg(marker)
                  + QString::fromLatin1(c.after) + QStringLiteral("\nexec sleep 600"));
        int ends = 0;
        QObject::connect(client.get(), &WebWindowClient::firstRunSheetEnded, client.get(), [&] { ++ends; });
        ended = ready = 0;
        present();
        ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
        if (c.sheetSent) {
            EXPECT_TRUE(client->showFirstRunSheet(true));
        }
        home.write(QStringLiteral("sheet-sent"), {});
        // With nothing to end, until the close has been read (its grace
        // period waits beside the greeting's).
        ASSERT_TRUE(waitUntil([&] { return c.ends > 0 ? ends == c.ends : clock.heldPauses() >= 2; }));
        clock.advance(WebWindowClient::kExitGrace + WebWindowClient::kKillGrace);
        client.reset();
        EXPECT_EQ(ends, c.ends);
    }
    // Without a window process there is no one to send it to.
    useHelper(QString::fromLatin1(kHello));
    EXPECT_FALSE(client->showFirstRunSheet(true));
}

} // namespace
} // namespace vandril::test
