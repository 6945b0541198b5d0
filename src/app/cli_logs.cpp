#include "app/cli_logs.h"

#include "app/cli_service.h"
#include "logs/unicode_text.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace vandril::app {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kReadSize = 1 << 20;
constexpr qsizetype kWriteSize = 1 << 16;
constexpr auto kFollowInterval = 500ms;

QByteArrayView ansiColour(logs::LogColor colour)
{
    switch (colour) {
    case logs::LogColor::tertiaryLabel:
        return "\x1b[2m";
    case logs::LogColor::secondaryLabel:
        return "\x1b[90m";
    case logs::LogColor::label:
        return {};
    case logs::LogColor::orange:
        return "\x1b[33m";
    case logs::LogColor::red:
        return "\x1b[31m";
    }
    return {};
}

// C0 controls (but tab) become their Control Pictures, DEL and C1 controls a
// replacement character: escape sequences in a log must not reach a terminal.
// Bidirectional controls are shown as the log window shows them, so a line
// cannot reorder what follows it.
QString visibleControls(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t')
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QChar(char16_t(0xfffd));
    }
    return logs::withVisibleBidiControls(std::move(text));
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
    if (m_pending.size() >= kWriteSize)
        flush();
}

void LogPrinter::finish()
{
    m_splitter.finish([this](QByteArrayView line, bool truncated) { printLine(line, truncated); });
    flush();
}

void LogPrinter::flush()
{
    if (!m_pending.isEmpty()) {
        std::fwrite(m_pending.constData(), 1, size_t(m_pending.size()), m_out);
        m_pending.clear();
    }
    std::fflush(m_out);
}

void LogPrinter::printLine(QByteArrayView raw, bool truncated)
{
    const logs::LogLine line = logs::parseLine(raw, m_ids, truncated);
    if (!m_filter.matches(line))
        return;
    if (!m_colour) {
        m_pending += logs::displayText(line).toUtf8();
        m_pending += '\n';
        return;
    }
    const QByteArrayView colour = ansiColour(logs::color(line.level()));
    m_pending += colour;
    m_pending += visibleControls(logs::displayText(line)).toUtf8();
    if (!colour.isEmpty())
        m_pending += "\x1b[0m";
    m_pending += '\n';
}

int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour, std::FILE* out,
             std::FILE* errors)
{
    const auto printError = [errors](const QString& message) {
        std::fprintf(errors, "vandril-companion: %s\n", message.toLocal8Bit().constData());
    };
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
                printError(QStringLiteral("cannot read standard input: ") + QString::fromLocal8Bit(std::strerror(errno)));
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

    // A FIFO or a device given as FILE would block or never end; only a
    // regular file is read.
    QFile file;
    int error = 0;
    // False when the path holds something else, which has then been said.
    const auto open = [&] {
        file.close();
        if (platform::files::openRegularFile(file, path, &error).ok())
            return true;
        if (error == EINVAL)
            printError(QStringLiteral("%1: not a regular file").arg(path));
        return false;
    };
    if (!open()) {
        if (error == EINVAL)
            return kExitFailure;
        if (!follow || QFileInfo::exists(path)) {
            printError(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
            return kExitFailure;
        }
    }
    qint64 offset = 0;
    // False when the followed path no longer holds a regular file.
    const auto readNew = [&] {
        if (!file.isOpen() && !open())
            return error != EINVAL;
        const qint64 size = QFileInfo(path).size();
        if (size < offset) {
            // Truncated or replaced: start over at its beginning.
            printer.discardPartialLine();
            if (!open())
                return error != EINVAL;
            offset = 0;
        }
        (void)file.seek(offset);
        while (true) {
            const QByteArray bytes = file.read(kReadSize);
            if (bytes.isEmpty())
                break;
            offset += bytes.size();
            printer.feed(bytes);
        }
        return true;
    };
    if (!readNew())
        return kExitFailure;
    if (!follow) {
        printer.finish();
        return kExitSuccess;
    }
    printer.flush();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        const bool stillRegular = readNew();
        printer.flush();
        if (!stillRegular)
            QCoreApplication::exit(kExitFailure);
    });
    timer.start(kFollowInterval);
    return QCoreApplication::exec();
}

} // namespace vandril::app
