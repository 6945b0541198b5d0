#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// What the follow benchmarks share: a log that grows at a server's pace
// while the main loop runs, and a heartbeat that measures the loop's stalls.
namespace vandril::bench {

// Starts `path` as a log with history, as a window opened on a running
// server finds it. False when the file cannot be written.
[[nodiscard]] bool writeLogHistory(const QString& path);

// Appends generated lines to a log at a steady rate from a thread of its
// own, a burst every 10 ms. The lines are generated up front, so that
// generating them costs the main loop nothing while it is measured.
class PacedLogWriter {
public:
    PacedLogWriter(QString path, int seconds, int linesPerSecond);
    ~PacedLogWriter();
    PacedLogWriter(const PacedLogWriter&) = delete;
    PacedLogWriter& operator=(const PacedLogWriter&) = delete;

    void start();
    // Runs the main loop for the writing time and on until the writer is
    // done and its last lines had time to be read.
    void runMainLoopUntilDone();
    [[nodiscard]] qsizetype linesWritten() const { return m_written; }

private:
    void write();

    QString m_path;
    int m_seconds;
    int m_linesPerSecond;
    QByteArray m_feed;
    std::vector<qsizetype> m_lineEnds;
    std::atomic<bool> m_writing = false;
    std::atomic<qsizetype> m_written = 0;
    std::thread m_thread;
};

// A 2 ms timer on the main loop: the gaps between its beats are the
// loop's stalls.
class Heartbeat {
public:
    Heartbeat();
    void start();
    void stop() { m_timer.stop(); }
    // In nanoseconds, shortest first.
    [[nodiscard]] std::vector<qint64> sortedGaps() const;
    [[nodiscard]] qint64 longestGap() const { return m_longestGap; }
    // When the longest gap ended, in nanoseconds after start().
    [[nodiscard]] qint64 longestGapAt() const { return m_longestGapAt; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastBeat = 0;
    qint64 m_longestGap = 0;
    qint64 m_longestGapAt = 0;
    std::vector<qint64> m_gaps;
};

void runMainLoopFor(std::chrono::milliseconds duration);

} // namespace vandril::bench
