// Show -> page painted for the web-app window's content, cold (first window
// of the process, engine start included) and warm (later windows), and the
// memory (proportional set size) of this process plus the web engine's
// processes with no window, with one open and after it closed.
#include "platform/web_engine.h"
#include "webapp/web_app_load_state.h"
#include "platform/clock.h"
#include "webapp/web_app_page.h"
#include "webapp/web_app_profile.h"
#include "free_port.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineView>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Handles events until `condition` holds, or returns false once more than `timeoutMs` have passed.
// The condition is tested before the clock, so one that already holds returns true without
// handling an event. The 5 ms caps one pass of event handling; it is not a sleep.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Proportional set size in KiB of `pid` and all its descendants.
qint64 treePss(qint64 pid)
{
    qint64 total = 0;
    // Proportional size splits a shared page among the processes that map it: a page shared by
    // four adds a quarter to each, so summing over the tree does not count it four times. A
    // process that has already exited fails to open and adds nothing.
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        // A line `Pss:   1234 kB` loses its first four characters, is trimmed to `1234 kB` and
        // yields 1234. The colon in the prefix keeps out lines such as `Pss_Anon:`.
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                total += treePss(child.trimmed().toLongLong());
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vandril::platform::prepareWebEngine();
    QApplication app(argc, argv);
    // Text that is not a number gives 0 rounds: no window opens, and only the first and last
    // memory figures are printed.
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    QTemporaryDir work;
    const quint16 port = vandril::test::freePort();
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    env.insert(QStringLiteral("DATA_DIR"), work.filePath(QStringLiteral("data")));
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(VANDRIL_BENCH_BUNDLE_DIR "/Contents/Helpers/vandril"), {});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "window_bench: the demo server did not start\n");
        return 1;
    }
    // waitForStarted() only tells that the process runs, not that it listens on the port yet.
    QThread::msleep(300);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));

    const qint64 self = QCoreApplication::applicationPid();
    QCoreApplication::processEvents();
    std::printf("memory, no window:        %7lld KiB\n", static_cast<long long>(treePss(self)));

    vandril::webapp::DownloadEnvironment downloads;
    downloads.folder = work.filePath(QStringLiteral("Downloads"));
    // One profile serves all rounds, so it must outlive each page made on it.
    auto profile = std::make_unique<vandril::webapp::WebAppProfile>(work.filePath(QStringLiteral("profile")), downloads);
    vandril::platform::SystemClock pageClock;
    for (int round = 0; round < rounds; ++round) {
        vandril::webapp::WebAppLoadState load;
        QElapsedTimer clock;
        clock.start();
        // Built after the clock starts, so creating the view is part of the measured time.
        auto view = std::make_unique<QWebEngineView>();
        vandril::webapp::PageHooks hooks;
        hooks.openURL = [](const QUrl&) {};
        hooks.clock = &pageClock;
        auto* page = new vandril::webapp::WebAppPage(profile->profile(), load, hooks, view.get());
        view->setPage(page);
        view->resize(1180, 780);
        view->show();
        page->setHostURL(url);
        page->load(url);
        bool loaded = false;
        // Loading is asynchronous and no events are handled between load() and this connection, so
        // the signal is not missed.
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) { loaded = ok; });
        spinUntil([&] { return loaded; });
        // Painted: two animation frames after the load, so a frame with the
        // page has been produced.
        page->runJavaScript(QStringLiteral(
            "requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = true; }))"));
        bool painted = false;
        spinUntil([&] {
            // The answer arrives in a later turn of the event loop, so the script is asked again
            // on each pass and `painted` stays true once set.
            page->runJavaScript(QStringLiteral("window.__painted === true"),
                                [&](const QVariant& value) { painted = painted || value.toBool(); });
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return painted;
        });
        std::printf("show -> painted, %s: %6.1f ms\n", round == 0 ? "cold" : "warm", clock.nsecsElapsed() / 1e6);
        if (round == rounds - 1) {
            QThread::msleep(500);
            QCoreApplication::processEvents();
            std::printf("memory, window open:      %7lld KiB\n", static_cast<long long>(treePss(self)));
        }
        // Deletes the view and the page it parents while `load` and `hooks` still exist.
        view.reset();
        // The condition never holds, so this just handles events for 1.5 s, giving the engine time
        // to wind down before the next round or the final reading.
        spinUntil([] { return false; }, 1500);
    }
    std::printf("memory, after close:      %7lld KiB\n", static_cast<long long>(treePss(self)));
    // Released after the last page and before QApplication goes at the end of main.
    profile.reset();
    server.terminate();
    server.waitForFinished();
    return 0;
}
