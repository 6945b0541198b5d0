// Ingest speed: splitting, parsing and formatting every line of a server log,
// the work the tailer and the text view do per byte. Prints MB/s for our
// parser and, for scale, for the bare JSON readers on the same lines; then
// for the two slow paths a real log seldom takes but must not crawl on:
// lines with ill-formed UTF-8 and lines with numbers beyond a double.
// Run without arguments for the generated log, or with a log file.
#include "logs/log_display.h"
#include "logs/log_parser.h"
#include "logs/unicode_text.h"
#include "pino_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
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
    std::printf("%-38s %7.1f MB/s best, %7.1f MB/s median (%.1f MB, %.3f s best)\n", name, megabytes / seconds.first,
                megabytes / seconds.second, megabytes, seconds.first);
}

std::vector<QByteArrayView> splitLines(const QByteArray& input)
{
    std::vector<QByteArrayView> lines;
    for (qsizetype start = 0; start < input.size();) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        if (end > start)
            lines.emplace_back(input.constData() + start, end - start);
        start = end + 1;
    }
    return lines;
}

// Split exactly as the tailer does, then parse and format; adds to checksum.
void ingest(const QByteArray& input, qsizetype& checksum)
{
    logs::IdentifierSource ids;
    qsizetype position = 0;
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
}

// Every line of `lines` with one to three ill-formed sequences put in at
// random places (stray bytes, overlong forms, encoded surrogates, sequences
// cut short, beyond U+10FFFF) and some well-formed non-ASCII text, so the
// whole line takes the careful decoder.
QByteArray illFormed(const QByteArray& lines)
{
    static const char* const faults[] = {"\xFF", "\x80", "\xC0\x80", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF",
                                         "\xE2\x82", "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xC3"};
    static const char* const text[] = {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xCE\xA3"};
    std::uint64_t state = 0x2545'f491'4f6c'dd1dULL;
    const auto below = [&state](std::size_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return qsizetype(state % bound);
    };
    QByteArray out;
    out.reserve(lines.size() + lines.size() / 8);
    for (const QByteArrayView line : splitLines(lines)) {
        QByteArray damaged = line.toByteArray();
        const int count = 1 + int(below(3));
        for (int i = 0; i < count; ++i)
            damaged.insert(below(std::size_t(damaged.size()) + 1), faults[below(std::size(faults))]);
        damaged.insert(below(std::size_t(damaged.size()) + 1), text[below(std::size(text))]);
        out += damaged;
        out += '\n';
    }
    return out;
}

// Every record of `lines` with a field the fast reader refuses (an integer
// beyond 64 bits, or an exponent beyond the double range), so each line is
// read again by the exact reader.
QByteArray longNumbers(const QByteArray& lines)
{
    static const char* const fields[] = {",\"traceId\":340282366920938463463374607431768211455",
                                         ",\"bytes\":18446744073709551616", ",\"ratio\":1.5e400",
                                         ",\"nonce\":-98765432109876543210987654321"};
    QByteArray out;
    out.reserve(lines.size() + lines.size() / 4);
    std::size_t i = 0;
    for (const QByteArrayView line : splitLines(lines)) {
        out += line.first(line.size() - 1);
        out += fields[i++ % std::size(fields)];
        out += "}\n";
    }
    return out;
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

    const std::vector<QByteArrayView> lines = splitLines(input);
    std::printf("input: %zu lines, %.1f MB\n", lines.size(), double(input.size()) / 1e6);

    qsizetype checksum = 0;
    const auto ours = timeRuns([&] { ingest(input, checksum); });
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

    const QByteArray sample = bench::PinoGenerator().lines(40000);
    const QByteArray damaged = illFormed(sample);
    const std::vector<QByteArrayView> damagedLines = splitLines(damaged);
    report("ill-formed: decodeUtf8 alone", damaged.size(), timeRuns([&] {
               for (const QByteArrayView line : damagedLines)
                   checksum += logs::decodeUtf8(line).size();
           }));
    report("ill-formed: parseLine + displayText", damaged.size(), timeRuns([&] { ingest(damaged, checksum); }));
    const QByteArray numbers = longNumbers(sample);
    report("long numbers: parseLine + displayText", numbers.size(), timeRuns([&] { ingest(numbers, checksum); }));
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
