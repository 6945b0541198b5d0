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
#include "pino_generator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "process_memory.h"

using namespace vandril;

namespace {

} // namespace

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
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // A window opened on a log that already has history.
        file.write(bench::PinoGenerator(bench::PinoGenerator::Shape::realistic, 7).lines(5000));
    }
    const QByteArray feed = bench::PinoGenerator().lines(qsizetype(seconds) * linesPerSecond);
    std::vector<qsizetype> lineEnds;
    for (qsizetype i = feed.indexOf('\n'); i >= 0; i = feed.indexOf('\n', i + 1))
        lineEnds.push_back(i + 1);

    platform::SystemClock systemClock;
    logs::LogTailer tailer(logs::LogTailer::standardPaths([path] { return path; }, data + QStringLiteral("/stdout.log"),
                                                          data + QStringLiteral("/stderr.log")),
                           &systemClock);
    bool following = true;
    logs::LogTextView view({}, {[&] { return following; }, [&](bool value) { following = value; }});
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
                view.setDescription({tailer.filteredLines(), tailer.filterSignature(), 10000, 0});
                longestUpdate = std::max(longestUpdate, double(timer.nsecsElapsed()) / 1e6);
                ++updates;
            },
            Qt::QueuedConnection);
    });
    tailer.start();
    {
        QEventLoop settle;
        QTimer::singleShot(std::chrono::milliseconds(700), &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (paused) {
        view.textView()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
    }
    const long rssBefore = statusKilobytes("VmRSS");

    std::atomic<bool> writing = true;
    std::atomic<qsizetype> written = 0;
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
        if (fd < 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        size_t line = 0;
        qsizetype offset = 0;
        while (line < lineEnds.size()) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const size_t due = std::min(lineEnds.size(),
                                        size_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) * linesPerSecond / 1000);
            if (due > line) {
                const qsizetype end = lineEnds[due - 1];
                if (::write(fd, feed.constData() + offset, size_t(end - offset)) < 0)
                    break;
                offset = end;
                line = due;
                written = qsizetype(line);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
        writing = false;
    });

    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longestGap = 0;
    qint64 longestGapAt = 0;
    std::vector<qint64> gaps;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, &view, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastBeat != 0) {
            if (now - lastBeat > longestGap) {
                longestGap = now - lastBeat;
                longestGapAt = now;
            }
            gaps.push_back(now - lastBeat);
        }
        lastBeat = now;
    });
    heartbeat.start();
    long peakRss = 0;
    QTimer sampler;
    sampler.setInterval(250);
    QObject::connect(&sampler, &QTimer::timeout, &view, [&] { peakRss = std::max(peakRss, statusKilobytes("VmRSS")); });
    sampler.start();

    // The writing time, then more than one poll to drain what came last.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(seconds * 1000 + 1200), &loop, &QEventLoop::quit);
    loop.exec();
    while (writing) {
        QTimer::singleShot(std::chrono::milliseconds(600), &loop, &QEventLoop::quit);
        loop.exec();
    }
    heartbeat.stop();
    writer.join();

    const long rssAfter = statusKilobytes("VmRSS");
    std::printf("followed %lld lines in %d s (%s), %d view updates\n", static_cast<long long>(written.load()), seconds,
                paused ? "paused, scrolled up" : "following", updates);
    std::printf("tailer: %lld lines retained, last id %llu; text: %lld lines drawn, %d blocks\n",
                static_cast<long long>(tailer.lines().size()), static_cast<unsigned long long>(tailer.nextID() - 1),
                static_cast<long long>(view.coordinator().renderedIDs().size()), view.textView()->document()->blockCount());
    std::printf("longest main-loop stall: %.1f ms (heartbeat gap, %.1f s into the run), longest view update: %.1f ms\n",
                double(longestGap) / 1e6, double(longestGapAt) / 1e9, longestUpdate);
    std::sort(gaps.begin(), gaps.end());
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
