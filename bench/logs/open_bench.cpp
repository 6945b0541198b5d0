// Opening a 1 MB server.log to the first painted frame: the tailer's first
// read (the last 400 KiB, parsed), building the text view with every
// retained line, and the first paint of its viewport. Runs on the offscreen
// platform unless another one is chosen.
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
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vandril;

namespace {

// Ends the loop after the first paint of the object it filters. The filter runs before the object
// handles the event, so nothing is drawn yet when the paint is seen; the quit is therefore queued
// instead of called directly.
class PaintProbe final : public QObject {
public:
    explicit PaintProbe(QEventLoop& loop) : m_loop(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Later paints must not queue another quit; the flag also tells openOnce() whether the
        // loop ended by a paint or by its time limit.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // Runs once this paint and its flush have finished.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// Milliseconds, all counted from the start of openOnce(), so each includes the one before: load 10
// and build 25 mean that the view itself took 15.
struct Timing {
    double load = 0;
    double build = 0;
    double total = 0;
    qsizetype lines = 0;
};

Timing openOnce(const QString& dataDirectory)
{
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    platform::SystemClock systemClock;
    logs::LogTailer tailer(
        logs::LogTailer::standardPaths(
            [dataDirectory]() -> QString { return dataDirectory + QStringLiteral("/logs/server.log"); },
            dataDirectory + QStringLiteral("/stdout.log"), dataDirectory + QStringLiteral("/stderr.log")),
        &systemClock);
    tailer.reload();
    timing.load = double(clock.nsecsElapsed()) / 1e6;
    timing.lines = tailer.lines().size();

    bool following = true;
    QEventLoop loop;
    PaintProbe probe(loop);
    logs::LogTextView view({tailer.lines(), QStringLiteral("server"), 10000, 0},
                           {[&] { return following; }, [&](bool value) { following = value; }}, &systemClock);
    timing.build = double(clock.nsecsElapsed()) / 1e6;
    // Installed before show(), so that the first paint cannot be missed, and on the viewport,
    // since a scroll area's contents are painted there.
    view.textView()->viewport()->installEventFilter(&probe);
    view.resize(960, 640);
    view.show();
    // Without this limit a platform that never paints would hang the loop. The loop is the timer's
    // context, so a timer still pending when openOnce() returns is dropped with it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    timing.total = double(clock.nsecsElapsed()) / 1e6;
    if (!probe.painted)
        std::fprintf(stderr, "no paint within 5 s\n");
    return timing;
}

void run(const char* name, bench::PinoGenerator::Shape shape, const QTemporaryDir& dir)
{
    const QString data = dir.filePath(QString::fromLatin1(name));
    QDir().mkpath(data + QStringLiteral("/logs"));
    QFile file(data + QStringLiteral("/logs/server.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray bytes = bench::PinoGenerator(shape).bytes(1024 * 1024);
    file.write(bytes);
    // Flushes buffered bytes to disk before the tailer reads the file by its path.
    file.close();

    std::vector<Timing> timings;
    for (int i = 0; i < 11; ++i)
        timings.push_back(openOnce(data));
    // The first open is kept apart because it can bear one-time costs that later ones find paid.
    const Timing cold = timings.front();
    std::vector<Timing> warm(timings.begin() + 1, timings.end());
    std::sort(warm.begin(), warm.end(), [](const Timing& a, const Timing& b) { return a.total < b.total; });
    // Of ten sorted runs this is index 5, the sixth fastest. Its load and build belong to that
    // same run and are not medians of their own.
    const Timing median = warm[warm.size() / 2];
    std::printf("%s log, %.2f MB, %lld lines retained:\n", name, double(bytes.size()) / 1e6, static_cast<long long>(cold.lines));
    std::printf("  first open:  %6.1f ms to first paint (load %.1f ms, view built %.1f ms)\n", cold.total, cold.load, cold.build);
    std::printf("  median open: %6.1f ms to first paint (load %.1f ms, view built %.1f ms), worst %.1f ms\n", median.total,
                median.load, median.build, warm.back().total);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    run("short", bench::PinoGenerator::Shape::short_, dir);
    run("realistic", bench::PinoGenerator::Shape::realistic, dir);
    return 0;
}
