// Long records: what one line costs, by its length, as the command line
// reads it (parsed whole, its display text made) and as the log window does
// (parsed whole, kept in part); then a line past the longest record, fed in
// pieces without a line feed. Time is the best of three; memory is the peak
// of resident memory above what the process held before, each case in a
// process of its own so that one case's peak does not hide the next one's.
// The lengths beyond maxRecordBytes show what a higher bound would cost.
#include "logs/line_splitter.h"
#include "logs/log_display.h"
#include "logs/log_parser.h"
#include "process_memory.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace vandril;

namespace {

// An error whose stack runs to `length` bytes: mostly one long string.
QByteArray stackRecord(qsizetype length)
{
    QByteArray stack = "Error: boom";
    for (int frame = 0; stack.size() < length; ++frame)
        stack += "\\n    at handler" + QByteArray::number(frame)
            + " (/srv/vandril/lib/routes.js:" + QByteArray::number(frame % 900) + ":17)";
    return R"({"level":50,"time":1714566896810,"pid":48213,"msg":"request failed","err":{"message":"boom","stack":")"
        + stack + "\"}}";
}

// A request body of `length` bytes of small objects: as many values as a
// line of that length can hold, the reader's most costly kind of line.
QByteArray bodyRecord(qsizetype length)
{
    QByteArray items;
    for (int item = 0; items.size() < length; ++item)
        items += (item ? ",{\"id\":" : "{\"id\":") + QByteArray::number(item) + ",\"n\":[1,2,3,4],\"ok\":true}";
    return R"({"level":30,"time":1714566896810,"msg":"request received","body":[)" + items + "]}";
}

double bestOfThree(const std::function<void()>& work)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Runs `measure` in a child process; its line is printed there.
void inChild(const std::function<void()>& measure)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        measure();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

double peakMegabytes(long before)
{
    return double(statusKilobytes("VmHWM") - before) / 1024.0;
}

// One line of `shape` and `length`, read as the command line reads it or,
// with `window`, as the log window does.
void record(const char* shape, qsizetype length, bool window)
{
    inChild([&] {
        const long before = statusKilobytes("VmRSS");
        const QByteArray line = shape[0] == 's' ? stackRecord(length) : bodyRecord(length);
        qsizetype sink = 0;
        logs::IdentifierSource ids;
        const double milliseconds = bestOfThree([&] {
            if (window) {
                sink += logs::parseLine(line, ids, false, logs::maxKeptLineBytes).message().size();
                return;
            }
            QByteArray out;
            if (!logs::appendDisplayText(line, out))
                out = logs::displayText(logs::parseLine(line, ids)).toUtf8();
            sink += out.size();
        });
        std::printf("%-6s %6.2f MB line, %-7s %7.1f ms %7.1f MB   (%lld)\n", shape, double(line.size()) / 1048576.0,
                    window ? "window" : "command", milliseconds, peakMegabytes(before), static_cast<long long>(sink));
    });
}

void pastTheBound(qsizetype length)
{
    inChild([&] {
        const long before = statusKilobytes("VmRSS");
        const QByteArray piece(1024 * 1024, 'x');
        QElapsedTimer timer;
        timer.start();
        logs::LineSplitter splitter;
        logs::IdentifierSource ids;
        qsizetype sink = 0;
        const auto onLine = [&](QByteArrayView bytes, bool truncated) {
            sink += logs::displayText(logs::parseLine(bytes, ids, truncated)).toUtf8().size();
        };
        splitter.feed("{\"level\":50,\"msg\":\"", onLine);
        for (qsizetype fed = 0; fed < length; fed += piece.size())
            splitter.feed(piece, onLine);
        splitter.finish(onLine);
        std::printf("a %lld MB line without a line feed, cut at %lld MB: %.1f ms, %.1f MB   (%lld)\n",
                    static_cast<long long>(length / 1048576), static_cast<long long>(splitter.cap() / 1048576),
                    double(timer.nsecsElapsed()) / 1e6, peakMegabytes(before), static_cast<long long>(sink));
    });
}

} // namespace

int main()
{
    std::printf("longest record: %lld MB; the window keeps %lld bytes of a line\n",
                static_cast<long long>(logs::maxRecordBytes / 1048576), static_cast<long long>(logs::maxKeptLineBytes));
    for (const char* shape : {"stack", "body"}) {
        for (const qsizetype length : {qsizetype(100) << 10, qsizetype(1) << 20, qsizetype(4) << 20, qsizetype(8) << 20,
                                       qsizetype(16) << 20, qsizetype(64) << 20}) {
            record(shape, length, false);
            record(shape, length, true);
        }
    }
    pastTheBound(qsizetype(100) << 20);
    return 0;
}
