#pragma once

#include <QByteArray>

#include <cstdint>

namespace vandril::bench {

// Writes lines in the layout the Vandril server's structured logger uses:
// request and response lines with their nested objects, application lines
// with extra fields, warnings, and errors with multi-line stacks. The same
// seed gives the same bytes, so two programs can time the same input.
class PinoGenerator {
public:
    enum class Shape {
        // The server's real mix, about 165 bytes a line.
        realistic,
        // Short application lines, about 80 bytes, so the last 400 KiB of a
        // file hold more than 5000 of them.
        short_,
    };

    explicit PinoGenerator(Shape shape = Shape::realistic, std::uint64_t seed = 0x5eed'1234'abcdULL,
                           std::int64_t startMilliseconds = 1714566896789);

    // One line with its line feed.
    QByteArray nextLine();
    // Whole lines until at least `bytes` were written.
    QByteArray bytes(qsizetype bytes);
    QByteArray lines(qsizetype count);

private:
    std::uint64_t random();
    int below(int bound) { return int(random() % std::uint64_t(bound)); }
    QByteArray prefix(int level);

    Shape m_shape;
    std::uint64_t m_state;
    std::int64_t m_time;
    int m_request = 0;
};

} // namespace vandril::bench
