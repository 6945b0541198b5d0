// The log window's content on a big, busy server.log, as a user sees it.
// Usage: vandril_bench_logs_viewer open [megabytes]     window shown -> first paint of the lines
//        vandril_bench_logs_viewer follow [seconds] [paused]
//   follow: 10 000 lines a second appended by a writer thread; a 2 ms heartbeat
//   on the main loop measures its longest stall while the view follows (or,
//   with "paused", while the reader has scrolled up).
#include "logs/log_viewer_view.h"
#include "platform/clock.h"
#include "follow_harness.h"
#include "pino_generator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "process_memory.h"

using namespace vandril;

namespace {

// Counts paints of the text's viewport once it holds lines.
class PaintWatch final : public QObject {
public:
    // The filter reads the document through this reference, so the view has to outlive the watch.
    explicit PaintWatch(logs::LogViewerView& view) : m_view(view) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window may paint before its lines have arrived. Those paints are ignored, as the
        // document is still empty, and the first one with text is recorded.
        if (event->type() == QEvent::Paint && !m_view.textView().textView()->document()->isEmpty() && !painted) {
            painted = true;
            at = clock.nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }
    logs::LogViewerView& m_view;
    // The caller starts this just before showing the window, and `at` is measured against it.
    QElapsedTimer clock;
    bool painted = false;
    qint64 at = 0;
};

// The returned function keeps its own copy of the folder, so it stays valid after a temporary
// argument is gone. The benchmarks here create server.log alone; the other sources lead to a file
// that they do not write.
logs::LogTailer::PathProvider pathsIn(const QString& data)
{
    return [data](logs::LogTailer::Source source) -> QString {
        const QString name = source == logs::LogTailer::Source::server ? QStringLiteral("server.log") : QStringLiteral("other.log");
        return data + QStringLiteral("/logs/") + name;
    };
}

// Measures from `show()` to the first paint with text. The exit code is 1 if the log cannot be
// opened for writing or no such paint comes within ten seconds.
int openBench(qsizetype megabytes)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/logs"));
    {
        QFile file(dir.path() + QStringLiteral("/logs/server.log"));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Whole chunks are written until the size is reached, so it is rounded up: asking for 100
        // MB gives two chunks, about 128 MB. The enclosing block closes the file and frees the
        // chunk before the view is built.
        const QByteArray chunk = bench::PinoGenerator().bytes(64 * 1024 * 1024);
        for (qsizetype written = 0; written < megabytes * 1024 * 1024; written += chunk.size())
            file.write(chunk);
        std::printf("server.log: %.0f MB\n", double(file.size()) / 1048576.0);
    }
    platform::SystemClock systemClock;
    logs::LogViewerView view(pathsIn(dir.path()), {}, &systemClock);
    view.resize(900, 560);
    PaintWatch watch(view);
    // In place before the window is shown, so the first paint with lines cannot be missed.
    view.textView().textView()->viewport()->installEventFilter(&watch);
    watch.clock.start();
    view.show();
    QElapsedTimer limit;
    limit.start();
    // Runs the main loop in slices of about 5 ms so that both conditions are checked again between
    // them. Without a paint, `watch.at` stays 0 and the time printed below is 0.
    while (!watch.painted && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("window shown -> first paint of the lines: %.1f ms (%lld lines)\n", double(watch.at) / 1e6,
                static_cast<long long>(view.tailer().lines().size()));
    std::printf("memory: RSS %.1f MB, peak %.1f MB\n", statusKilobytes("VmRSS") / 1024.0, statusKilobytes("VmHWM") / 1024.0);
    return watch.painted ? 0 : 1;
}

// Loads the history first, then measures only the period in which the log grows.
int followBench(int seconds, bool paused)
{
    constexpr int linesPerSecond = 10000;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/logs"));
    const QString path = dir.path() + QStringLiteral("/logs/server.log");
    if (!bench::writeLogHistory(path))
        return 1;
    // The constructor generates the whole feed, 100000 lines for 10 s, so this happens before the
    // window exists and outside the measurement.
    bench::PacedLogWriter writer(path, seconds, linesPerSecond);

    platform::SystemClock systemClock;
    logs::LogViewerView view(pathsIn(dir.path()), {}, &systemClock);
    view.resize(900, 560);
    view.show();
    // Gives the window time to load and draw the history, so that this work is kept out of the
    // render count and the heartbeat.
    bench::runMainLoopFor(std::chrono::milliseconds(700));
    if (paused) {
        // Moving the scroll bar to the top stands for a reader scrolling up. The event rounds
        // after it let queued reactions run before the measurement starts.
        view.textView().textView()->verticalScrollBar()->setValue(0);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Subtracted at the end, so the renders that loaded the history are not counted.
    const int rendersBefore = view.renderCount();

    writer.start();
    bench::Heartbeat heartbeat;
    heartbeat.start();
    writer.runMainLoopUntilDone();
    heartbeat.stop();

    // Sorted in ascending order, so the last gap is the longest stall. With 5000 gaps the median
    // is at index 2500 and the 99th percentile at 4950.
    const std::vector<qint64> gaps = heartbeat.sortedGaps();
    std::printf("followed %d lines/s for %d s (%s): %d renders\n", linesPerSecond, seconds,
                paused ? "paused, scrolled up" : "following", view.renderCount() - rendersBefore);
    if (!gaps.empty())
        std::printf("longest main-loop stall: %.1f ms; median heartbeat %.1f ms, 99th percentile %.1f ms\n",
                    double(gaps.back()) / 1e6, double(gaps[gaps.size() / 2]) / 1e6, double(gaps[gaps.size() * 99 / 100]) / 1e6);
    std::printf("still %s at the end; memory: peak RSS %.1f MB\n", view.isFollowing() ? "following" : "paused",
                statusKilobytes("VmHWM") / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, which reads it on construction. A platform that is
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Without arguments the opening is measured, on a log of about 1024 MB. Any word other than
    // "open" leads to the follow run.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("open");
    if (mode == "open")
        return openBench(argc > 2 ? std::max(1, atoi(argv[2])) : 1024);
    return followBench(argc > 2 ? std::max(1, atoi(argv[2])) : 10, argc > 3 && QByteArray(argv[3]) == "paused");
}
