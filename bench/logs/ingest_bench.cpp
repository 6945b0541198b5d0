// Ingest speed: splitting, parsing and formatting every line of a server log,
// the work the tailer and the text view do per byte. Prints MB/s for our
// parser and, for scale, for the bare JSON readers on the same lines.
#include "logs/log_parser.h"
#include "pino_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vandril;

namespace {

constexpr int runs = 5;

// Best and median seconds of `runs` runs of `work`.
std::pair<double, double> timeRuns(const std::function<void()>& work)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

void report(const char* name, qsizetype bytes, std::pair<double, double> seconds)
{
    const double megabytes = double(bytes) / 1e6;
    std::printf("%-34s %7.1f MB/s best, %7.1f MB/s median (%.1f MB, %.3f s best)\n", name, megabytes / seconds.first,
                megabytes / seconds.second, megabytes, seconds.first);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QByteArray input;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        input = file.readAll();
    } else {
        input = bench::PinoGenerator().lines(200000);
    }

    std::vector<QByteArrayView> lines;
    for (qsizetype start = 0; start < input.size();) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        if (end > start)
            lines.emplace_back(input.constData() + start, end - start);
        start = end + 1;
    }
    std::printf("input: %zu lines, %.1f MB\n", lines.size(), double(input.size()) / 1e6);

    qsizetype checksum = 0;
    const auto ours = timeRuns([&] {
        logs::IdentifierSource ids;
        qsizetype position = 0;
        // Split exactly as the tailer does, then parse and format.
        while (true) {
            const qsizetype newline = input.indexOf('\n', position);
            if (newline < 0)
                break;
            if (newline > position) {
                const logs::LogLine line = logs::parseLine(QByteArrayView(input).sliced(position, newline - position), ids);
                checksum += logs::displayText(line).size();
            }
            position = newline + 1;
        }
    });
    report("parseLine + displayText", input.size(), ours);

    const auto simd = timeRuns([&] {
        simdjson::dom::parser parser;
        std::vector<char> padded(1 << 16);
        for (const QByteArrayView line : lines) {
            if (padded.size() < size_t(line.size()) + simdjson::SIMDJSON_PADDING)
                padded.resize(size_t(line.size()) + simdjson::SIMDJSON_PADDING);
            std::copy(line.begin(), line.end(), padded.begin());
            simdjson::dom::element element;
            checksum += parser.parse(padded.data(), size_t(line.size()), false).get(element) == simdjson::SUCCESS;
        }
    });
    report("simdjson DOM alone", input.size(), simd);

    const auto qt = timeRuns([&] {
        for (const QByteArrayView line : lines)
            checksum += QJsonDocument::fromJson(line.toByteArray()).isObject();
    });
    report("QJsonDocument alone", input.size(), qt);

    std::printf("ingest_mb_per_s=%.1f\n", double(input.size()) / 1e6 / ours.first);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
