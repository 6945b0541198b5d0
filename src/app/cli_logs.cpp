/*
 * Prints log bytes from standard input or a file as filtered display text. LogPrinter cuts the
 * bytes into lines, collects the accepted ones and writes them in blocks. printLog chooses the
 * route: it reads standard input to its end, reads a regular file once, or leaves the file to
 * FollowedLog, which polls it from a timer while the Qt event loop runs. A followed file that
 * fails later ends that loop through a callback carrying the exit status.
 */
#include "app/cli_logs.h"

#include "app/cli_service.h"
#include "logs/file_follower.h"
#include "logs/log_display.h"
#include "logs/log_terminal.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace vandril::app {

namespace {

constexpr qint64 kReadSize = 1 << 20;
constexpr qsizetype kWriteSize = 1 << 16;

} // namespace

LogPrinter::LogPrinter(logs::LogFilter filter, bool colour, std::FILE* out)
    : m_filter(std::move(filter))
    , m_colour(colour)
    , m_out(out)
{
    // Room for two blocks: a block is written only once a line has taken it to kWriteSize or
    // beyond, so the last line can overshoot by nearly 64 KiB before the array has to grow.
    m_pending.reserve(kWriteSize * 2);
}

LogPrinter::~LogPrinter()
{
    // Writes out the collected lines only. An unfinished line still held by the splitter is lost
    // unless finish() was called first.
    flush();
}

void LogPrinter::feed(QByteArrayView bytes)
{
    m_splitter.feed(bytes, [this](QByteArrayView line, bool truncated) { printLine(line, truncated); });
}

void LogPrinter::finish()
{
    m_splitter.finish([this](QByteArrayView line, bool truncated) { printLine(line, truncated); });
    flush();
}

void LogPrinter::flush()
{
    // This only hands the text to stdio; the fflush after it is what makes followed lines appear
    // at once.
    writePending();
    std::fflush(m_out);
}

void LogPrinter::writePending()
{
    if (m_pending.isEmpty())
        return;
    std::fwrite(m_pending.constData(), 1, size_t(m_pending.size()), m_out);
    // Emptied, not freed: the next block is built in the same memory.
    m_pending.truncate(0);
}

void LogPrinter::printLine(QByteArrayView raw, bool truncated)
{
    appendLine(raw, truncated);
    // With 65,500 bytes pending, a 100-byte line makes 65,600, which passes 65,536, so the whole
    // block goes out and lines are never split between blocks.
    if (m_pending.size() >= kWriteSize)
        writePending();
}

void LogPrinter::appendLine(QByteArrayView raw, bool truncated)
{
    // Most lines go from bytes to bytes; the record is made only for a
    // terminal, a text search, a cut line, or bytes that are not UTF-8.
    if (!m_colour && !truncated && !m_filter.searchesText()) {
        // The text is appended before its level is known, so the mark allows a rejected line to be
        // cut off again. When no level comes back, the slower route appends to the same buffer, so
        // appendDisplayText must then have left it unchanged.
        const qsizetype mark = m_pending.size();
        if (const std::optional<logs::LogLevel> level = logs::appendDisplayText(raw, m_pending)) {
            if (m_filter.matchesLevel(*level))
                m_pending += '\n';
            else
                m_pending.truncate(mark);
            return;
        }
    }
    const logs::LogLine line = logs::parseLine(raw, m_ids, truncated);
    if (!m_filter.matches(line))
        return;
    if (m_colour) {
        // No newline is added on this route, so appendTerminalLine has to end the line itself.
        logs::appendTerminalLine(line, m_pending);
        return;
    }
    m_pending += logs::displayText(line).toUtf8();
    m_pending += '\n';
}

int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour, std::FILE* out,
             std::FILE* errors)
{
    const auto printError = [errors](const QString& message) {
        std::fprintf(errors, "vandril-companion: %s\n", message.toLocal8Bit().constData());
    };
    LogPrinter printer(filter, colour, out);
    // Only the exact path "-" means standard input; a file of that name can be given as "./-".
    const bool standardInput = path == u"-";
    if (standardInput) {
        // read(2) hands over whatever a pipe holds, so a followed pipe is
        // printed as it arrives rather than a megabyte at a time.
        QByteArray buffer(kReadSize, Qt::Uninitialized);
        while (true) {
            const ssize_t count = ::read(STDIN_FILENO, buffer.data(), size_t(buffer.size()));
            // A signal arrived before any data did; nothing was lost, so the read is simply
            // repeated.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                printError(QStringLiteral("cannot read standard input: ") + QString::fromLocal8Bit(std::strerror(errno)));
                return kExitFailure;
            }
            // End of input stops the loop even with `follow`, which here only adds a flush after
            // each read.
            if (count == 0)
                break;
            printer.feed(QByteArrayView(buffer.constData(), count));
            if (follow)
                printer.flush();
        }
        printer.finish();
        return kExitSuccess;
    }

    if (!follow) {
        // A FIFO or a device given as FILE would block or never end; only a
        // regular file is read.
        logs::FileFollower file;
        const logs::FileFollower::Reader reader{[&printer](QByteArrayView bytes) { printer.feed(bytes); },
                                                [](logs::FileFollower::Change) {}};
        // The reader is fed during open() itself, which is why finish() can follow directly. Its
        // change callback does nothing because the returned error, EINVAL for something other than
        // a regular file, already tells the outcome.
        if (const int error = file.open(path, reader); error != 0) {
            printError(error == EINVAL ? QStringLiteral("%1: not a regular file").arg(path)
                                       : QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
            return kExitFailure;
        }
        printer.finish();
        return kExitSuccess;
    }
    platform::SystemClock clock;
    // Declared after the printer and the clock it refers to, so it is destroyed before them.
    FollowedLog followed(path, printer, clock, errors, [](int status) { QCoreApplication::exit(status); });
    // A failure at the start is returned directly, because QCoreApplication::exit() has no effect
    // before exec() is running.
    if (const std::optional<int> status = followed.start())
        return *status;
    return QCoreApplication::exec();
}

// The reader's callbacks capture `this`, so a State must stay at one address; a copied or moved
// one would still feed the old object.
struct FollowedLog::State {
    QString path;
    LogPrinter& printer;
    std::FILE* errors;
    std::function<void(int)> failed;
    logs::FileFollower file;
    logs::FileFollower::Reader reader;
    bool notRegular = false;

    State(QString path, LogPrinter& printer, std::FILE* errors, std::function<void(int)> failed)
        : path(std::move(path))
        , printer(printer)
        , errors(errors)
        , failed(std::move(failed))
        , reader{[this](QByteArrayView bytes) { this->printer.feed(bytes); },
                 [this](logs::FileFollower::Change change) { changed(change); }}
    {
    }

    void printError(const QString& message) const
    {
        std::fprintf(errors, "vandril-companion: %s\n", message.toLocal8Bit().constData());
    }

    void changed(logs::FileFollower::Change change)
    {
        switch (change) {
        case logs::FileFollower::Change::restarted:
            // The rest of the held line will never arrive. Keeping it would glue its beginning to
            // the first line of the new content.
            printer.discardPartialLine();
            break;
        case logs::FileFollower::Change::missing:
            // Rotated away and not written anew yet: the next file is read
            // from its start once it is there.
            printer.discardPartialLine();
            break;
        case logs::FileFollower::Change::notRegular:
            // Only recorded here, since this runs inside the follower's own open() or poll();
            // start() and poll() act on the flag once that call has returned.
            notRegular = true;
            printError(QStringLiteral("%1: not a regular file").arg(path));
            break;
        }
    }
};

FollowedLog::FollowedLog(QString path, LogPrinter& printer, platform::Clock& clock, std::FILE* errors,
                         std::function<void(int status)> failed)
    : m_state(std::make_unique<State>(std::move(path), printer, errors, std::move(failed)))
    , m_clock(clock)
{
}

FollowedLog::~FollowedLog() = default;

std::optional<int> FollowedLog::start()
{
    State& s = *m_state;
    const int error = s.file.open(s.path, s.reader);
    // Tested before the error code because changed() has already printed the message; otherwise a
    // second one could follow.
    if (s.notRegular)
        return kExitFailure;
    // A file not there yet is waited for; one that is there but cannot be
    // read is an error.
    if (error != 0 && platform::files::exists(s.path)) {
        s.printError(QStringLiteral("cannot open %1: %2").arg(s.path, QString::fromLocal8Bit(std::strerror(error))));
        return kExitFailure;
    }
    // Shows what the file already holds without waiting for the first timer step.
    s.printer.flush();
    m_timer = m_clock.repeat(interval, [this] { poll(); });
    return std::nullopt;
}

void FollowedLog::poll()
{
    State& s = *m_state;
    s.file.poll(s.path, s.reader);
    s.printer.flush();
    if (s.notRegular) {
        // The timer is dropped before the failure is reported, so the report is made once. Lines
        // read earlier have already been flushed.
        m_timer.reset();
        s.failed(kExitFailure);
    }
}

} // namespace vandril::app
