#pragma once

#include "logs/file_follower.h"
#include "logs/line_splitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vandril::platform {
class Clock;
class ClockTimer;
} // namespace vandril::platform

namespace vandril::logs {

// Follows one log file line by line, for the log window (LogTailer) and for
// `logs --follow`: at every tick of the clock it reads what was appended,
// cuts it into lines and hands them on. When the file starts over (a
// truncation, a rotation, another file at the path) or goes away, the
// unfinished line of the old one is forgotten and the reader told. What
// becomes of the lines, and of the changes, is the reader's.
class LogFollower {
public:
    using Change = FileFollower::Change;

    struct Reader {
        // A finished line, without its line feed; `truncated` when bytes past
        // the line cap were skipped.
        std::function<void(QByteArrayView line, bool truncated)> line;
        // Comes after the old file's lines and before the new file's.
        std::function<void(Change change)> changed;
        // After every read, once its lines and changes are handed on: the
        // moment to show them.
        std::function<void()> read;
    };

    // `path` is asked at every read, so a data folder that moves takes
    // effect at the next one. `clock` must outlive the follower.
    LogFollower(std::function<QString()> path, platform::Clock& clock, Reader reader);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Starts over: forgets the unfinished line and reads the file, all of it
    // or only its last `backfill` bytes (FileFollower::open). Returns the
    // open's errno, 0 once opened.
    int open(std::optional<qint64> backfill = std::nullopt);
    // Reads what was appended since the last read. Does nothing before the
    // first open.
    void poll();
    // Hands on the unfinished last line, as if a line feed followed.
    void finishLine();

    // Polls every `interval` until stop(); a second start replaces the
    // first. Stopping from within a read is allowed.
    void start(std::chrono::milliseconds interval);
    void stop();
    [[nodiscard]] bool isStarted() const { return m_timer != nullptr; }

    [[nodiscard]] QString path() const { return m_path ? m_path() : QString(); }
    [[nodiscard]] bool didOpen() const { return m_didOpen; }
    // Whether the followed file was there at the last read.
    [[nodiscard]] bool hasFile() const { return m_file.isOpen(); }
    // How far the followed file has been read.
    [[nodiscard]] qint64 offset() const { return m_file.offset(); }
    // The unfinished last line, kept until its line feed arrives.
    [[nodiscard]] const QByteArray& carry() const { return m_splitter.carry(); }

private:
    void bytes(QByteArrayView bytes);
    void changed(Change change);

    std::function<QString()> m_path;
    platform::Clock& m_clock;
    Reader m_reader;
    FileFollower m_file;
    FileFollower::Reader m_fileReader;
    LineSplitter m_splitter;
    std::unique_ptr<platform::ClockTimer> m_timer;
    bool m_didOpen = false;
};

} // namespace vandril::logs
