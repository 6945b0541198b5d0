#include "app/cli_logs.h"

#include "app/cli_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>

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
QString visibleControls(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t')
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QChar(char16_t(0xfffd));
    }
    return text;
}

void printError(const QString& message)
{
    std::fprintf(stderr, "vandril-companion: %s\n", message.toLocal8Bit().constData());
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
    m_splitter.feed(bytes, [this](QByteArrayView line) { printLine(line); });
    if (m_pending.size() >= kWriteSize)
        flush();
}

void LogPrinter::finish()
{
    if (!m_splitter.carry().isEmpty()) {
        const QByteArray last = m_splitter.carry();
        m_splitter.clear();
        printLine(last);
    }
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

void LogPrinter::printLine(QByteArrayView raw)
{
    const logs::LogLine line = logs::parseLine(raw, m_ids);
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

int printLog(const QString& path, bool follow, const logs::LogFilter& filter, bool colour)
{
    LogPrinter printer(filter, colour, stdout);
    QFile file;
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

    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!follow || QFileInfo::exists(path)) {
            printError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
            return kExitFailure;
        }
    }
    qint64 offset = 0;
    const auto readNew = [&] {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = QFileInfo(path).size();
        if (size < offset) {
            // Truncated or replaced: start over at its beginning.
            printer.discardPartialLine();
            file.close();
            if (!file.open(QIODevice::ReadOnly))
                return;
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
    };
    readNew();
    if (!follow) {
        printer.finish();
        return kExitSuccess;
    }
    printer.flush();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        readNew();
        printer.flush();
    });
    timer.start(kFollowInterval);
    return QCoreApplication::exec();
}

} // namespace vandril::app
