/*
 * Drives a benchmark in which a thread appends to a log while the main loop reads it and a timer
 * records how long the loop was held up. The feed and its line ends are built before the thread
 * starts and are only read afterwards, so the two threads share just the two atomics for progress
 * and completion. The log must exist before the writer starts, which is what writing the history
 * provides.
 */
#include "follow_harness.h"

#include "pino_generator.h"

#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vandril::bench {

bool writeLogHistory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Seed 7 differs from the generator's default, so the history does not repeat the lines the
    // writer appends later.
    return file.write(PinoGenerator(PinoGenerator::Shape::realistic, 7).lines(5000)) >= 0;
}

PacedLogWriter::PacedLogWriter(QString path, int seconds, int linesPerSecond)
    : m_path(std::move(path)),
      m_seconds(seconds),
      m_linesPerSecond(linesPerSecond),
      m_feed(PinoGenerator().lines(qsizetype(seconds) * linesPerSecond))
{
    // Each entry is the offset just past a line feed, so the first n lines end at `m_lineEnds[n -
    // 1]`.
    for (qsizetype i = m_feed.indexOf('\n'); i >= 0; i = m_feed.indexOf('\n', i + 1))
        m_lineEnds.push_back(i + 1);
}

PacedLogWriter::~PacedLogWriter()
{
    // Destroying a `std::thread` that is still joinable terminates the program, for instance when
    // the main loop was never run to the end.
    if (m_thread.joinable())
        m_thread.join();
}

void PacedLogWriter::start()
{
    // Set before the thread exists. If the thread set it itself, `runMainLoopUntilDone()` could
    // see false and take a writer that had not begun for a finished one.
    m_writing = true;
    m_thread = std::thread([this] { write(); });
}

void PacedLogWriter::write()
{
    // Without O_CREAT a missing log is not created: the thread ends at once with no lines written.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND);
    if (fd < 0) {
        m_writing = false;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    size_t line = 0;
    qsizetype offset = 0;
    while (line < m_lineEnds.size()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The target comes from the time since the start, not from the number of sleeps, so a late
        // wake-up is made good by a larger burst. At 10000 lines a second, 25 ms make 250 lines
        // due; if 100 are written, the next burst holds 150.
        const size_t due = std::min(m_lineEnds.size(), size_t(elapsed.count()) * size_t(m_linesPerSecond) / 1000);
        if (due > line) {
            const qsizetype end = m_lineEnds[due - 1];
            if (::write(fd, m_feed.constData() + offset, size_t(end - offset)) < 0)
                break;
            offset = end;
            line = due;
            m_written = qsizetype(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    m_writing = false;
}

void PacedLogWriter::runMainLoopUntilDone()
{
    // Past the writing time, more than one of the tailer's polls drains
    // what came last.
    runMainLoopFor(std::chrono::milliseconds(m_seconds * 1000 + 1200));
    while (m_writing)
        runMainLoopFor(std::chrono::milliseconds(600));
    if (m_thread.joinable())
        m_thread.join();
}

Heartbeat::Heartbeat()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        // Zero means there was no beat yet, so the time from `start()` to the first beat is not
        // counted as a gap.
        if (m_lastBeat != 0) {
            if (now - m_lastBeat > m_longestGap) {
                m_longestGap = now - m_lastBeat;
                m_longestGapAt = now;
            }
            m_gaps.push_back(now - m_lastBeat);
        }
        m_lastBeat = now;
    });
}

void Heartbeat::start()
{
    m_clock.start();
    m_timer.start();
}

std::vector<qint64> Heartbeat::sortedGaps() const
{
    std::vector<qint64> gaps = m_gaps;
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

void runMainLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vandril::bench
