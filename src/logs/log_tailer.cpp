/*
 * Follows one log file and keeps a bounded list of parsed lines, signalling when the list or the
 * source changes. The follower hands each line to ingest(), which parses it into m_batch; its
 * commit callback then moves the batch into m_lines and trims the oldest. A change in the file
 * commits what is pending before its notice joins the same list. The free functions at the end
 * name the sources and pick the one to open on.
 */
#include "logs/log_tailer.h"

#include "logs/log_parser.h"
#include "logs/log_time.h"
#include "logs/unicode_text.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <QDateTime>
#include <QFile>
#include <QStringBuilder>
#include <QTimer>

#include <utility>

namespace vandril::logs {

LogTailer::PathProvider LogTailer::standardPaths(std::function<QString()> serverLog, QString standardOutput,
                                                 QString standardError)
{
    return [serverLog = std::move(serverLog), standardOutput = std::move(standardOutput),
            standardError = std::move(standardError)](Source source) -> QString {
        // Asked whatever the source, as the data folder lookup always was.
        const QString server = serverLog();
        switch (source) {
        case Source::server:
            return server;
        case Source::stdout:
            return standardOutput;
        case Source::stderr:
            return standardError;
        }
        return QString();
    };
}

// The follower's callbacks use m_lines, m_batch, m_ids and m_levels, so m_follower is declared
// after them: built once they exist, destroyed before they go. The clock is dereferenced here and
// must not be null.
LogTailer::LogTailer(PathProvider paths, platform::Clock* clock, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_clock(clock)
    , m_follower([this] { return currentPath(); }, *clock,
                 {[this](QByteArrayView line, bool truncated) { ingest(line, truncated); },
                  [this](LogFollower::Change change) { changed(change); }, [this] { commit(); }})
{
}

LogTailer::~LogTailer() = default;

QString LogTailer::rotatedNotice()
{
    return tr("Log rotated or cleared.");
}

QString LogTailer::missingNotice()
{
    return tr("Log file not found. It reappears once the service writes to it.");
}

QString LogTailer::clearedNotice()
{
    return tr("Logs cleared.");
}

QString LogTailer::notRegularNotice()
{
    return tr("The log is not a regular file, so nothing is read from it.");
}

void LogTailer::setSource(Source source)
{
    // Set before the early return, so choosing the source already shown still counts as a choice
    // and start() stops picking.
    m_sourceChosen = true;
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    reload();
}

void LogTailer::start()
{
    // A second start replaces the timer rather than leaving two polling.
    stop();
    // Picking leaves m_sourceChosen false, so a later start() picks again. Calling an empty
    // std::function would throw, hence the test of m_paths.
    if (!m_sourceChosen && m_paths) {
        const Source opening = openingSource([this](Source source) { return hasLogContent(m_paths(source)); });
        if (opening != m_source) {
            m_source = opening;
            Q_EMIT sourceChanged();
        }
    }
    m_follower.start(m_pollInterval);
    QTimer::singleShot(0, this, &LogTailer::reload);
}

void LogTailer::resume()
{
    if (!m_follower.didOpen()) {
        start();
        return;
    }
    m_follower.start(m_pollInterval);
    QTimer::singleShot(0, this, &LogTailer::poll);
}

void LogTailer::stop()
{
    m_follower.stop();
}

void LogTailer::reload()
{
    // Pending lines must go along with the shown ones, else the next commit would put them into
    // the emptied list. m_ids is not reset here and carries on across reloads.
    setLines({});
    m_batch.clear();
    m_levels.startOver();
    (void)m_follower.open(qint64(backfillByteCap));
}

void LogTailer::poll()
{
    m_follower.poll();
}

// The cut waits until the batch passes 10000 lines: the 10001st drops the oldest 5001 and leaves
// 5000, so a long burst shifts the list once per 5001 lines.
void LogTailer::ingest(QByteArrayView line, bool truncated)
{
    // Parsed whole, kept in part: five thousand records of megabytes would
    // not fit in memory, and the view lays out no more anyway.
    m_batch.append(parseLine(line, m_ids, truncated, maxKeptLineBytes));
    // Comes after the append because it works on the stored record, and takes the raw line in
    // full, of which the record may keep only a part.
    m_levels.place(m_batch.last(), line);
    // Only the newest maxLines of a batch survive the trim anyway; dropped
    // in bulk so that a huge growth is not shifted line by line.
    if (m_batch.size() > 2 * maxLines)
        m_batch.remove(0, m_batch.size() - maxLines);
}

void LogTailer::changed(LogFollower::Change change)
{
    // The old file's last lines come before the notice.
    commit();
    switch (change) {
    case LogFollower::Change::restarted:
        appendNotice(rotatedNotice());
        break;
    case LogFollower::Change::missing:
        appendNotice(missingNotice());
        break;
    case LogFollower::Change::notRegular:
        appendNotice(notRegularNotice());
        break;
    }
}

void LogTailer::commit()
{
    if (m_batch.isEmpty())
        return;
    m_lines.append(std::move(m_batch));
    // A moved-from list may still hold its elements, and leftovers would be appended again by the
    // next commit.
    m_batch.clear();
    Q_EMIT linesChanged();
    trim();
}

void LogTailer::trim()
{
    if (m_lines.size() <= maxLines)
        return;
    // With 4990 lines and a batch of 20, listeners first hear of 5010 lines; then the oldest 10 go
    // and they hear again.
    m_lines.remove(0, m_lines.size() - maxLines);
    Q_EMIT linesChanged();
}

void LogTailer::setLines(QList<LogLine> lines)
{
    const bool changed = !(lines.isEmpty() && m_lines.isEmpty());
    m_lines = std::move(lines);
    if (changed)
        Q_EMIT linesChanged();
}

void LogTailer::appendNotice(const QString& text)
{
    const quint64 id = m_ids.draw();
    m_levels.startOver();
    m_lines.append(LogLine(id, clockText(m_clock->wallNow()), LogLevel::unknown,
                           QStringLiteral("\u2014 ") % text % QStringLiteral(" \u2014"), text, fullLowercase(text),
                           LineKind::notice));
    Q_EMIT linesChanged();
    trim();
}

QString LogTailer::currentPath() const
{
    return m_paths ? m_paths(m_source) : QString();
}

QString rawValue(LogTailer::Source source)
{
    switch (source) {
    case LogTailer::Source::server:
        return QStringLiteral("server");
    case LogTailer::Source::stdout:
        return QStringLiteral("stdout");
    case LogTailer::Source::stderr:
        return QStringLiteral("stderr");
    }
    return {};
}

std::optional<LogTailer::Source> sourceFromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions on one set of names. The match is exact:
    // "Server" gives nullopt.
    for (const LogTailer::Source source : LogTailer::allSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

QString label(LogTailer::Source source)
{
    switch (source) {
    case LogTailer::Source::server:
        return LogTailer::tr("Server");
    case LogTailer::Source::stdout:
        return LogTailer::tr("Std Out");
    case LogTailer::Source::stderr:
        return LogTailer::tr("Std Error");
    }
    return {};
}

LogTailer::Source openingSource(const std::function<bool(LogTailer::Source)>& hasContent)
{
    for (const LogTailer::Source source : LogTailer::allSources) {
        if (hasContent(source))
            return source;
    }
    return LogTailer::Source::server;
}

bool hasLogContent(const QString& path)
{
    QFile file;
    // The order matters: an empty path is never opened, and the size is asked only of an opened
    // file, so failing either step counts as no content.
    return !path.isEmpty() && platform::files::openRegularFile(file, path).ok() && file.size() > 0;
}

} // namespace vandril::logs
