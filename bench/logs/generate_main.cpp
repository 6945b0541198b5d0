// Writes generated server log lines to a file, for timing other formatters
// on the very same input.
#include "pino_generator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <lines> <output file> [short]\n", argv[0]);
        return 2;
    }
    // Text without a leading number gives 0, which produces an empty file.
    const long count = std::strtol(argv[1], nullptr, 10);
    // Anything but the exact word "short" selects the realistic mix.
    const auto shape = argc > 3 && QByteArray(argv[3]) == "short" ? vandril::bench::PinoGenerator::Shape::short_
                                                                 : vandril::bench::PinoGenerator::Shape::realistic;
    // The seed is left at its default, so the same count and shape repeat the same input from run
    // to run.
    vandril::bench::PinoGenerator generator(shape);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const QByteArray bytes = generator.lines(count);
    // A partial write counts as a failure too, since a truncated input would spoil the comparison.
    if (file.write(bytes) != bytes.size())
        return 1;
    std::printf("%ld lines, %lld bytes\n", count, static_cast<long long>(bytes.size()));
    return 0;
}
