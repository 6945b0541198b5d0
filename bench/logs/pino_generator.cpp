/*
 * Produces JSON log lines from a small pseudo-random generator whose state, clock and request
 * counter advance as lines are made. Each line draws a number from 0 to 99 to choose its kind,
 * takes a common opening with level and time, and adds the fields of that kind. The bulk methods
 * just call the single-line one repeatedly, so consecutive calls on one object continue the
 * sequence and do not restart it.
 */
#include "pino_generator.h"

#include <cstdio>
#include <string>

namespace vandril::bench {

namespace {

// The line templates index these tables with literal bounds, such as `below(7)` here, so a changed
// table needs its bound changed too.
const char* const paths[] = {"/api/v1/health", "/api/v1/items", "/api/v1/items/42", "/api/v1/meta/update",
                             "/api/v1/users/me", "/assets/app.js", "/api/v1/search"};
// Repeated entries act as weights: three of six make GET about half of the requests.
const char* const methods[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", "curl/8.4.0",
                              "VandrilCompanion/1.0"};
const char* const modules[] = {"db", "cache", "scheduler", "mailer", "auth"};
const int statuses[] = {200, 200, 200, 200, 201, 204, 304, 404, 500};

} // namespace

// A seed of 0 is replaced by 1, because shifts and exclusive ors can never leave an all-zero state
// and each draw would be 0.
PinoGenerator::PinoGenerator(Shape shape, std::uint64_t seed, std::int64_t startMilliseconds)
    : m_shape(shape)
    , m_state(seed ? seed : 1)
    , m_time(startMilliseconds)
{
}

std::uint64_t PinoGenerator::random()
{
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
}

QByteArray PinoGenerator::prefix(int level)
{
    // Moves the clock on by 0 to 39 ms, so times never run backwards but neighbouring lines may
    // share one.
    m_time += below(40);
    std::string line = "{\"level\":" + std::to_string(level) + ",\"time\":" + std::to_string(m_time);
    line += m_shape == Shape::realistic ? ",\"pid\":48213,\"hostname\":\"vandril-mini.local\"" : ",\"pid\":48213";
    return QByteArray::fromStdString(line);
}

QByteArray PinoGenerator::nextLine()
{
    std::string line;
    const int kind = below(100);
    const auto head = [this](int level) { return prefix(level).toStdString(); };
    // Keeps trailing zeros, so the number of decimals is constant: a draw of 2500 divided by 1000
    // is written as 2.500.
    const auto fixed = [](double value, int decimals) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return std::string(buffer);
    };
    // Short lines are 85 percent ticks, 10 percent cache hits and 5 percent slow ticks.
    if (m_shape == Shape::short_) {
        if (kind < 85)
            line = head(30) + ",\"msg\":\"tick " + std::to_string(below(100000)) + "\"}";
        else if (kind < 95)
            line = head(20) + ",\"msg\":\"cache hit\",\"key\":\"k" + std::to_string(below(999)) + "\"}";
        else
            line = head(40) + ",\"msg\":\"slow tick\",\"ms\":" + std::to_string(below(900) + 100) + "}";
        return QByteArray::fromStdString(line + '\n');
    }

    // Counts each realistic line, even one that prints no request id, so the ids in the log have
    // gaps.
    ++m_request;
    const std::string requestId = "req-" + std::to_string(m_request);
    // The bounds are cumulative: 36, 36, 16, 7, 4 and 1 percent. A draw of 90 passes the first
    // three and gives an "upstream slow" line.
    if (kind < 36) {
        line = head(30) + ",\"reqId\":\"" + requestId + "\",\"req\":{\"method\":\"" + methods[below(6)] + "\",\"url\":\""
            + paths[below(7)] + "\",\"remoteAddress\":\"127.0.0.1\",\"remotePort\":" + std::to_string(49152 + below(16000))
            + "},\"msg\":\"incoming request\"}";
    } else if (kind < 72) {
        line = head(30) + ",\"reqId\":\"" + requestId + "\",\"res\":{\"statusCode\":" + std::to_string(statuses[below(9)])
            + "},\"responseTime\":" + fixed(below(50000) / 1000.0, 3) + ",\"msg\":\"request completed\"}";
    } else if (kind < 88) {
        line = head(20) + ",\"module\":\"" + modules[below(5)] + "\",\"durationMs\":" + fixed(below(9000) / 100.0, 2)
            + ",\"rows\":" + std::to_string(below(500)) + ",\"msg\":\"query executed\"}";
    } else if (kind < 95) {
        line = head(40) + ",\"module\":\"" + modules[below(5)] + "\",\"agent\":\"" + agents[below(3)]
            + "\",\"retry\":" + std::to_string(below(5)) + ",\"msg\":\"upstream slow\"}";
    } else if (kind < 99) {
        // The doubled backslash writes the two characters of a JSON escape, not a line feed, so
        // the stack stays within one physical line.
        line = head(50) + ",\"reqId\":\"" + requestId
            + "\",\"err\":{\"type\":\"Error\",\"message\":\"connect ECONNREFUSED 127.0.0.1:5432\",\"stack\":\"Error: connect "
              "ECONNREFUSED 127.0.0.1:5432\\n    at TCPConnectWrap.afterConnect (node:net:1555:16)\"},\"msg\":\"request failed\"}";
    } else {
        line = head(10) + ",\"tags\":[\"a\",\"b\"],\"ctx\":{\"n\":" + std::to_string(below(10)) + "},\"msg\":\"trace point\"}";
    }
    return QByteArray::fromStdString(line + '\n');
}

QByteArray PinoGenerator::bytes(qsizetype bytes)
{
    QByteArray out;
    // The extra room is for the last line, which is kept whole and may run past the requested
    // size.
    out.reserve(bytes + 512);
    while (out.size() < bytes)
        out.append(nextLine());
    return out;
}

QByteArray PinoGenerator::lines(qsizetype count)
{
    QByteArray out;
    // An estimate that avoids repeated reallocation; the array still grows if the lines turn out
    // longer.
    out.reserve(count * 170);
    for (qsizetype i = 0; i < count; ++i)
        out.append(nextLine());
    return out;
}

} // namespace vandril::bench
