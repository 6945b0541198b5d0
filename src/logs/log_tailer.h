#pragma once

#include "logs/log_follower.h"
#include "logs/log_line.h"
#include "logs/record_continuation.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vandril::platform {
class Clock;
} // namespace vandril::platform

namespace vandril::logs {

// Follows one of the three log files and keeps its last lines, parsed, for
// the log viewer; what it shows of them is the viewer's choice. Everything
// happens on the main thread: the follower's timer reads only the bytes
// appended since the last read, and the changes of the file become notices
// among the lines.
class LogTailer final : public QObject {
    Q_OBJECT

public:
    // The followed file. Declaration order is the order of the viewer's
    // source picker.
    enum class Source { server, stdout, stderr };
    static constexpr std::array<Source, 3> allSources = {Source::server, Source::stdout, Source::stderr};

    // Where each source's file lives. Asked afresh on every read, so a change
    // of the data folder takes effect at the next poll.
    using PathProvider = std::function<QString(Source)>;

    static constexpr int maxLines = 5000;
    static constexpr quint64 backfillByteCap = 409600;
    static constexpr std::chrono::milliseconds defaultPollInterval{500};

    // The service's files (ServicePaths): `serverLog` is asked on every use,
    // whichever source is followed, because the data folder may move.
    [[nodiscard]] static PathProvider standardPaths(std::function<QString()> serverLog, QString standardOutput,
                                                    QString standardError);

    // `clock` times the reads and the notices; it must outlive the tailer.
    LogTailer(PathProvider paths, platform::Clock* clock, QObject* parent = nullptr);
    ~LogTailer() override;

    [[nodiscard]] const QList<LogLine>& lines() const { return m_lines; }
    [[nodiscard]] Source source() const { return m_source; }
    // Another source empties the list and reads the new file at once; the
    // same source again does nothing. The user's choice: from then on the
    // tailer no longer picks its opening source itself.
    void setSource(Source source);

    // Polls every interval until stop(); the first reload is queued so it
    // runs after the caller has connected to the signals. Until a source has
    // been chosen, each start opens on openingSource().
    void start();
    // Polls again without starting over, after a stop() that was only a
    // pause (a minimised window): the lines and notices stay, and what was
    // appended meanwhile is read at once. A start() before any load.
    void resume();
    void stop();
    [[nodiscard]] bool isStarted() const { return m_follower.isStarted(); }
    // Takes effect at the next start().
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // Starts over on the current source: empties the list and reads the end
    // of the file.
    void reload();
    // Reads what was appended since the last read, or notices that the file
    // shrank or went away. Does nothing before the first reload.
    void poll();
    // A line of the viewer's own, e.g. after the logs were cleared.
    void appendNotice(const QString& text);

    [[nodiscard]] QString currentPath() const;

    [[nodiscard]] quint64 nextID() const { return m_ids.peek(); }
    [[nodiscard]] quint64 readOffset() const { return quint64(m_follower.offset()); }
    [[nodiscard]] const QByteArray& carry() const { return m_follower.carry(); }
    // Whether the followed file was there at the last read.
    [[nodiscard]] bool hasFile() const { return m_follower.hasFile(); }
    [[nodiscard]] bool didLoadInitial() const { return m_follower.didOpen(); }

    static QString rotatedNotice();
    static QString missingNotice();
    static QString clearedNotice();
    static QString notRegularNotice();

Q_SIGNALS:
    // At most two per poll: the batch appended, then the oldest dropped.
    void linesChanged();
    void sourceChanged();

private:
    // Parses a line into the batch, of which only the newest maxLines can
    // survive the trim and are kept.
    void ingest(QByteArrayView line, bool truncated);
    void changed(LogFollower::Change change);
    void commit();
    void trim();
    void setLines(QList<LogLine> lines);

    PathProvider m_paths;
    QList<LogLine> m_lines;
    QList<LogLine> m_batch;
    Source m_source = Source::server;
    IdentifierSource m_ids;
    RecordLevels m_levels;
    platform::Clock* m_clock;
    LogFollower m_follower;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;
    bool m_sourceChosen = false;
};

// The source a viewer opens on: the server's own log when it has content,
// else the first of the others that has (a server that writes plain text
// writes only those); the server log when none has.
[[nodiscard]] LogTailer::Source openingSource(const std::function<bool(LogTailer::Source)>& hasContent);
// Whether `path` is a regular file holding at least one byte.
[[nodiscard]] bool hasLogContent(const QString& path);

// "server", "stdout", "stderr".
[[nodiscard]] QString rawValue(LogTailer::Source source);
[[nodiscard]] std::optional<LogTailer::Source> sourceFromRawValue(const QString& raw);
// "Server", "Std Out", "Std Error".
[[nodiscard]] QString label(LogTailer::Source source);

} // namespace vandril::logs
