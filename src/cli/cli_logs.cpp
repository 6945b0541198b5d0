#include "cli/cli_logs.h"

#include "cli/cli_service.h"
#include "logs/file_follower.h"
#include "logs/log_display.h"
#include "logs/log_parser.h"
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

void printError(std::FILE* errors, const QString& message)
{
    std::fprintf(errors, "vandril-companion: %s\n", message.toLocal8Bit().constData());
}

QString cannotOpen(const QString& path, int error)
{
    return QCoreApplication::translate("CommandLine", "cannot open %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString notRegularFile(const QString& path)
{
    return QCoreApplication::translate("CommandLine", "%1: not a regular file").arg(path);
}

} // namespace

LogPrinter::LogPrinter(logs::LogFilter filter, bool colour, std::FILE* out)
    : m_filter(std::move(filter))
    , m_colour(colour)
    , m_out(out)
{
    m_pending.reserve(kWriteSize * 2);
}

LogPrinter::~LogPrinter()
{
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

void LogPrinter::startOver()
{
    m_levels.startOver();
}

void LogPrinter::printLine(QByteArrayView raw, bool truncated)
{
    appendLine(raw, truncated);
    if (m_pending.size() >= kWriteSize)
        writePending();
}

void LogPrinter::appendLine(QByteArrayView raw, bool truncated)
{
    // Most lines go from bytes to bytes; the record is made only for a
    // terminal, a text search, a cut line, or bytes that are not UTF-8.
    if (!m_colour && !truncated && !m_filter.searchesText()) {
        const qsizetype mark = m_pending.size();
        if (const std::optional<logs::DisplayedLine> shown = logs::appendDisplayText(raw, m_pending)) {
            if (m_filter.matchesLevel(m_levels.levelOf(shown->kind, shown->level, raw)))
                m_pending += '\n';
            else
                m_pending.truncate(mark);
            return;
        }
    }
    logs::LogLine line = logs::parseLine(raw, m_ids, truncated);
    m_levels.place(line, raw);
    if (!m_filter.matches(line))
        return;
    if (m_colour) {
        logs::appendTerminalLine(line, m_pending);
        return;
    }
    m_pending += logs::displayText(line).toUtf8();
    m_pending += '\n';
}

int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour, std::FILE* out,
             std::FILE* errors)
{
    LogPrinter printer(filter, colour, out);
    const bool standardInput = path == u"-";
    if (standardInput) {
        // read(2) hands over whatever a pipe holds, so a followed pipe is
        // printed as it arrives rather than a megabyte at a time.
        QByteArray buffer(kReadSize, Qt::Uninitialized);
        while (true) {
            const ssize_t count = ::read(STDIN_FILENO, buffer.data(), size_t(buffer.size()));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                const int error = errno;
                printError(errors,
                           QCoreApplication::translate("CommandLine", "cannot read standard input: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(error))));
                return kExitFailure;
            }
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
        if (const int error = file.open(path, reader); error != 0) {
            printError(errors, error == EINVAL ? notRegularFile(path) : cannotOpen(path, error));
            return kExitFailure;
        }
        printer.finish();
        return kExitSuccess;
    }
    platform::SystemClock clock;
    FollowedLog followed(path, printer, clock, errors, [](int status) { QCoreApplication::exit(status); });
    if (const std::optional<int> status = followed.start())
        return *status;
    return QCoreApplication::exec();
}

FollowedLog::FollowedLog(QString path, LogPrinter& printer, platform::Clock& clock, std::FILE* errors,
                         std::function<void(int status)> failed)
    : m_path(std::move(path))
    , m_printer(printer)
    , m_errors(errors)
    , m_failed(std::move(failed))
    , m_follower([this] { return m_path; }, clock,
                 {[this](QByteArrayView line, bool truncated) { m_printer.printLine(line, truncated); },
                  [this](logs::LogFollower::Change change) { changed(change); }, [this] { read(); }})
{
}

FollowedLog::~FollowedLog() = default;

std::optional<int> FollowedLog::start()
{
    const int error = m_follower.open();
    if (m_notRegular)
        return kExitFailure;
    // A file not there yet is waited for; one that is there but cannot be
    // read is an error.
    if (error != 0 && platform::files::exists(m_path)) {
        printError(m_errors, cannotOpen(m_path, error));
        return kExitFailure;
    }
    m_follower.start(interval);
    return std::nullopt;
}

void FollowedLog::poll()
{
    m_follower.poll();
}

void FollowedLog::changed(logs::LogFollower::Change change)
{
    // A truncated, replaced or missing file needs little of the command: the
    // follower has forgotten the old file's unfinished line and reads the
    // next file from its start once it is there, where no record goes on.
    m_printer.startOver();
    if (change != logs::LogFollower::Change::notRegular)
        return;
    m_notRegular = true;
    printError(m_errors, notRegularFile(m_path));
}

void FollowedLog::read()
{
    m_printer.flush();
    // Before the ticks start, start() says so through its result.
    if (m_notRegular && m_follower.isStarted()) {
        m_follower.stop();
        m_failed(kExitFailure);
    }
}

} // namespace vandril::app
