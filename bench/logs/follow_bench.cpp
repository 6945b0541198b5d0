// Following a server.log that grows by 10 000 lines a second for 10 s: a
// writer thread appends every 10 ms while the main thread runs the tailer
// (its own half-second timer) and the text view, updated once per main-loop
// turn as a window would. A 2 ms heartbeat timer measures the longest stall
// of the main loop; memory is read from /proc.
// Usage: vandril_bench_logs_follow [seconds] [paused]
//   paused: the reader has scrolled up, so the text keeps up to 10000 lines.
#include "logs/log_tailer.h"
#include "platform/clock.h"
#include "logs/log_text_view.h"
#include "follow_harness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "process_memory.h"

using namespace vandril;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bool paused = argc > 2 && QByteArray(argv[2]) == "paused";
    constexpr int linesPerSecond = 10000;

    QTemporaryDir dir;
    const QString data = dir.path();
    QDir().mkpath(data + QStringLiteral("/logs"));
    const QString path = data + QStringLiteral("/logs/server.log");
    if (!bench::writeLogHistory(path))
        return 1;
    bench::PacedLogWriter writer(path, seconds, linesPerSecond);

    platform::SystemClock systemClock;
    logs::LogTailer tailer(logs::LogTailer::standardPaths([path] { return path; }, data + QStringLiteral("/stdout.log"),
                                                          data + QStringLiteral("/stderr.log")),
                           &systemClock);
    bool following = true;
    logs::LogTextView view({}, {[&] { return following; }, [&](bool value) { following = value; }}, &systemClock);
    view.resize(960, 640);
    view.show();

    // One description per main-loop turn, however many changes the tailer
    // published in it.
    bool updateQueued = false;
    double longestUpdate = 0;
    int updates = 0;
    QObject::connect(&tailer, &logs::LogTailer::linesChanged, &view, [&] {
        if (updateQueued)
            return;
        updateQueued = true;
        QMetaObject::invokeMethod(
            &view,
            [&] {
                updateQueued = false;
                QElapsedTimer timer;
                timer.start();
                view.setDescription({tailer.lines(), QStringLiteral("server"), 10000, 0});
                longestUpdate = std::max(longestUpdate, double(timer.nsecsElapsed()) / 1e6);
                ++updates;
            },
            Qt::QueuedConnection);
    });
    tailer.start();
    bench::runMainLoopFor(std::chrono::milliseconds(700));
    if (paused) {
        view.textView()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
    }
    const long rssBefore = statusKilobytes("VmRSS");

    writer.start();
    bench::Heartbeat heartbeat;
    heartbeat.start();
    long peakRss = 0;
    QTimer sampler;
    sampler.setInterval(250);
    QObject::connect(&sampler, &QTimer::timeout, &view, [&] { peakRss = std::max(peakRss, statusKilobytes("VmRSS")); });
    sampler.start();

    writer.runMainLoopUntilDone();
    heartbeat.stop();

    const long rssAfter = statusKilobytes("VmRSS");
    std::printf("followed %lld lines in %d s (%s), %d view updates\n", static_cast<long long>(writer.linesWritten()), seconds,
                paused ? "paused, scrolled up" : "following", updates);
    std::printf("tailer: %lld lines retained, last id %llu; text: %lld lines drawn, %d blocks\n",
                static_cast<long long>(tailer.lines().size()), static_cast<unsigned long long>(tailer.nextID() - 1),
                static_cast<long long>(view.coordinator().renderedIDs().size()), view.textView()->document()->blockCount());
    std::printf("longest main-loop stall: %.1f ms (heartbeat gap, %.1f s into the run), longest view update: %.1f ms\n",
                double(heartbeat.longestGap()) / 1e6, double(heartbeat.longestGapAt()) / 1e9, longestUpdate);
    const std::vector<qint64> gaps = heartbeat.sortedGaps();
    if (!gaps.empty())
        std::printf("heartbeat gaps: median %.1f ms, 99th percentile %.1f ms, 5 longest:", double(gaps[gaps.size() / 2]) / 1e6,
                    double(gaps[gaps.size() * 99 / 100]) / 1e6);
    for (size_t i = gaps.size() >= 5 ? gaps.size() - 5 : 0; i < gaps.size(); ++i)
        std::printf(" %.1f", double(gaps[i]) / 1e6);
    std::printf("\n");
    std::printf("memory: RSS %.1f MB before, %.1f MB peak, %.1f MB after\n", rssBefore / 1024.0, peakRss / 1024.0,
                rssAfter / 1024.0);
    std::printf("following at the end: %s\n", following ? "yes" : "no");
    return 0;
}
