#include "logs/log_tailer.h"

#include "logs/log_filter.h"
#include "logs/unicode_text.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <QDateTime>
#include <QFile>
#include <QStringBuilder>
#include <QTimer>

#include <cerrno>
#include <utility>

namespace vandril::logs {

namespace {

// New bytes are parsed a slice at a time so a file that grew by gigabytes
// between two polls never sits in memory whole.
constexpr qint64 readChunkSize = 4 * 1024 * 1024;

QByteArray readBytes(QFile& file, quint64 from, quint64 end)
{
    if (end <= from)
        return {};
    // A failed seek is ignored: the read then starts wherever the file is.
    (void)file.seek(qint64(from));
    QByteArray bytes = file.read(qint64(end - from));
    return bytes;
}

} // namespace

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

LogTailer::LogTailer(PathProvider paths, platform::Clock* clock, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_clock(clock)
{
}

LogTailer::~LogTailer() = default;

QString LogTailer::rotatedNotice()
{
    return QStringLiteral("Log rotated or cleared.");
}

QString LogTailer::missingNotice()
{
    return QStringLiteral("Log file not found. It reappears once the service writes to it.");
}

QString LogTailer::clearedNotice()
{
    return QStringLiteral("Logs cleared.");
}

QString LogTailer::notRegularNotice()
{
    return QStringLiteral("The log is not a regular file, so nothing is read from it.");
}

void LogTailer::setSource(Source source)
{
    m_sourceChosen = true;
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    reload();
}

void LogTailer::setMinimumLevel(LogLevel level)
{
    if (level == m_minimumLevel)
        return;
    m_minimumLevel = level;
    Q_EMIT minimumLevelChanged();
}

void LogTailer::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void LogTailer::start()
{
    // A second start replaces the timer rather than leaving two polling.
    stop();
    if (!m_sourceChosen && m_paths) {
        const Source opening = openingSource([this](Source source) { return hasLogContent(m_paths(source)); });
        if (opening != m_source) {
            m_source = opening;
            Q_EMIT sourceChanged();
        }
    }
    m_timer = m_clock->repeat(m_pollInterval, [this] { poll(); });
    QTimer::singleShot(0, this, &LogTailer::reload);
}

void LogTailer::resume()
{
    if (!m_didLoadInitial) {
        start();
        return;
    }
    stop();
    m_timer = m_clock->repeat(m_pollInterval, [this] { poll(); });
    QTimer::singleShot(0, this, &LogTailer::poll);
}

void LogTailer::stop()
{
    m_timer.reset();
}

void LogTailer::reload()
{
    setLines({});
    m_splitter.clear();
    m_readOffset = 0;
    m_fileEverExisted = false;
    m_noticedNotRegular = false;
    initialLoad();
    m_didLoadInitial = true;
}

LogTailer::Opening LogTailer::openCurrent(QFile& file)
{
    // The log folder is the user's, but a FIFO there would hold an ordinary
    // open() on the main thread until someone wrote to it, and a device
    // never ends.
    int error = 0;
    if (platform::files::openRegularFile(file, currentPath(), &error).ok()) {
        m_noticedNotRegular = false;
        return Opening::opened;
    }
    if (error != EINVAL) {
        m_noticedNotRegular = false;
        return Opening::missing;
    }
    if (!m_noticedNotRegular) {
        m_noticedNotRegular = true;
        appendNotice(notRegularNotice());
    }
    return Opening::notRegular;
}

void LogTailer::initialLoad()
{
    QFile file;
    if (openCurrent(file) != Opening::opened)
        return;
    const qint64 size = file.size();
    const quint64 end = size > 0 ? quint64(size) : 0;
    m_fileEverExisted = true;
    const quint64 start = end < backfillByteCap ? 0 : end - backfillByteCap;
    QByteArray bytes = readBytes(file, start, end);
    m_readOffset = end;
    if (start != 0) {
        const qsizetype newline = bytes.indexOf('\n');
        if (newline >= 0)
            bytes.remove(0, newline + 1);
    }
    QList<LogLine> batch;
    ingest(bytes, batch);
    commit(batch);
}

void LogTailer::poll()
{
    if (!m_didLoadInitial)
        return;
    QFile file;
    const Opening opening = openCurrent(file);
    if (opening != Opening::opened) {
        if (m_fileEverExisted) {
            m_fileEverExisted = false;
            m_readOffset = 0;
            m_splitter.clear();
            // Something that is not a regular file has had its own notice.
            if (opening == Opening::missing)
                appendNotice(missingNotice());
        }
        return;
    }
    const qint64 size = file.size();
    const quint64 end = size > 0 ? quint64(size) : 0;
    if (!m_fileEverExisted) {
        m_fileEverExisted = true;
        m_readOffset = std::min(m_readOffset, end);
    }
    if (end < m_readOffset) {
        m_readOffset = 0;
        m_splitter.clear();
        appendNotice(rotatedNotice());
    }
    if (m_readOffset < end) {
        QList<LogLine> batch;
        readRange(file, m_readOffset, end, batch);
        m_readOffset = end;
        commit(batch);
    }
}

void LogTailer::readRange(QFile& file, quint64 from, quint64 end, QList<LogLine>& batch)
{
    // A failed seek is ignored, as is a short read: what arrived is parsed.
    (void)file.seek(qint64(from));
    quint64 position = from;
    while (position < end) {
        const qint64 wanted = qint64(std::min<quint64>(end - position, quint64(readChunkSize)));
        const QByteArray chunk = file.read(wanted);
        if (chunk.isEmpty())
            return;
        ingest(chunk, batch);
        position += quint64(chunk.size());
        // Only the newest maxLines of a batch survive the trim anyway.
        if (batch.size() > 2 * maxLines)
            batch.remove(0, batch.size() - maxLines);
    }
}

void LogTailer::ingest(QByteArrayView bytes, QList<LogLine>& batch)
{
    m_splitter.feed(bytes,
                    [&](QByteArrayView line, bool truncated) { batch.append(parseLine(line, m_ids, truncated)); });
}

void LogTailer::commit(QList<LogLine>& batch)
{
    if (batch.isEmpty())
        return;
    m_lines.append(std::move(batch));
    batch.clear();
    Q_EMIT linesChanged();
    trim();
}

void LogTailer::trim()
{
    if (m_lines.size() <= maxLines)
        return;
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
    m_lines.append(LogLine(id, clockText(QDateTime::currentDateTime()), LogLevel::unknown,
                           QStringLiteral("\u2014 ") % text % QStringLiteral(" \u2014"), text, fullLowercase(text),
                           LineKind::notice));
    Q_EMIT linesChanged();
    trim();
}

QString LogTailer::currentPath() const
{
    return m_paths ? m_paths(m_source) : QString();
}

QList<LogLine> LogTailer::filteredLines() const
{
    const LogFilter filter(m_minimumLevel, m_searchText);
    if (filter.isEmpty())
        return m_lines;
    QList<LogLine> result;
    for (const LogLine& line : m_lines) {
        if (filter.matches(line))
            result.append(line);
    }
    return result;
}

QString LogTailer::filterSignature() const
{
    return rawValue(m_source) % u'|' % QString::number(rawValue(m_minimumLevel)) % u'|' % m_searchText;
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
        return QStringLiteral("Server");
    case LogTailer::Source::stdout:
        return QStringLiteral("Std Out");
    case LogTailer::Source::stderr:
        return QStringLiteral("Std Error");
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
    return !path.isEmpty() && platform::files::openRegularFile(file, path).ok() && file.size() > 0;
}

} // namespace vandril::logs
