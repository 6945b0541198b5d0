/*
 * Connects a file reader to a line splitter: bytes read go through bytes() into the splitter,
 * which passes lines to the reader, while a change clears the splitter before it is reported.
 */
#include "logs/log_follower.h"

#include "platform/clock.h"

#include <utility>

namespace vandril::logs {

LogFollower::LogFollower(std::function<QString()> path, platform::Clock& clock, Reader reader)
    : m_path(std::move(path))
    , m_clock(clock)
    , m_reader(std::move(reader))
    , m_fileReader{[this](QByteArrayView bytes) { this->bytes(bytes); }, [this](Change change) { changed(change); }}
{
}

// Defined here because destroying the unique_ptr needs the complete ClockTimer, which the header
// only declares.
LogFollower::~LogFollower() = default;

int LogFollower::open(std::optional<qint64> backfill)
{
    m_splitter.clear();
    const int error = m_file.open(path(), m_fileReader, backfill);
    if (m_reader.read)
        m_reader.read();
    // Set even when the open returned an error, so later polls still go to the file follower with
    // the current path.
    m_didOpen = true;
    return error;
}

void LogFollower::poll()
{
    if (!m_didOpen)
        return;
    m_file.poll(path(), m_fileReader);
    if (m_reader.read)
        m_reader.read();
}

void LogFollower::finishLine()
{
    m_splitter.finish(m_reader.line);
}

void LogFollower::start(std::chrono::milliseconds interval)
{
    // The old timer goes first, so that two never poll at once.
    stop();
    m_timer = m_clock.repeat(interval, [this] { poll(); });
}

void LogFollower::stop()
{
    m_timer.reset();
}

void LogFollower::bytes(QByteArrayView bytes)
{
    m_splitter.feed(bytes, m_reader.line);
}

void LogFollower::changed(Change change)
{
    m_splitter.clear();
    if (m_reader.changed)
        m_reader.changed(change);
}

} // namespace vandril::logs
