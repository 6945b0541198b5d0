/*
 * Decides from the bytes received so far whether an HTTP/1.x answer is whole, still growing or
 * unacceptable. Nothing is kept between calls: each one parses the buffer again from its first
 * byte, so the caller must pass everything accumulated. The head is read first and picks how the
 * body ends: by chunks, else by Content-Length, else by the close.
 */
#include "platform/http_answer.h"

#include "platform/decimal_integer.h"

namespace vandril::platform {

namespace {

using Stage = HttpAnswerProgress::Stage;

// Headers past this size are not an answer our servers give.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

HttpAnswerProgress failed()
{
    return {Stage::failed, {}};
}

HttpAnswerProgress incompleteOrFailed(bool closed)
{
    // Running short of bytes is fatal only once the peer has closed; until then the default value,
    // whose stage is incomplete, asks for more.
    return closed ? failed() : HttpAnswerProgress{};
}

HttpAnswerProgress complete(int status, QByteArray body)
{
    return {Stage::complete, {status, std::move(body)}};
}

// "HTTP/1.x NNN reason": the status, or nullopt.
std::optional<int> statusOf(QByteArrayView line)
{
    // The shortest line accepted is "HTTP/1.1 200": eight characters of version, a space at index
    // 8 and digits at 9 to 11. The size test must precede the read of line[8].
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return std::nullopt;
    const QByteArrayView digits = line.sliced(9, 3);
    if (line.size() > 12 && line[12] != ' ')
        return std::nullopt;
    int status = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        status = status * 10 + (c - '0');
    }
    // "099" passes the digit loop as 99 and is refused here.
    return status < 100 ? std::nullopt : std::optional<int>(status);
}

std::optional<qint64> hexSize(QByteArrayView text)
{
    // Chunk extensions after ';' carry nothing we need.
    if (const qsizetype semicolon = text.indexOf(';'); semicolon >= 0)
        text = text.first(semicolon);
    text = text.trimmed();
    // Eight hex digits reach at most 0xFFFFFFFF, so size cannot overflow. "1A;x=1" was cut to "1A"
    // and gives 1 * 16 + 10 = 26.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    qint64 size = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        size = size * 16 + digit;
    }
    return size;
}

HttpAnswerProgress readChunks(int status, QByteArrayView rest, bool closed)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = rest.indexOf("\r\n", at);
        // A size line still without its end after 64 bytes fails at once, even on an open
        // connection.
        if (lineEnd < 0)
            return rest.size() - at > 64 ? failed() : incompleteOrFailed(closed);
        const auto size = hexSize(rest.sliced(at, lineEnd - at));
        if (!size)
            return failed();
        // Checked before the chunk's data is waited for, so an oversized announcement fails
        // without being buffered.
        if (body.size() + *size > kMaxHttpBodyBytes)
            return failed();
        at = lineEnd + 2;
        // The search below starts two bytes back, at the size line's own CRLF, because without
        // trailer fields that CRLF is the first half of the match.
        if (*size == 0) {
            // Trailer fields end with an empty line; none are read.
            const qsizetype end = rest.indexOf("\r\n\r\n", at - 2);
            return end >= 0 ? complete(status, std::move(body)) : incompleteOrFailed(closed);
        }
        // Data and closing CRLF must both have arrived, which also keeps the two slices below
        // inside the view.
        if (rest.size() - at < *size + 2)
            return incompleteOrFailed(closed);
        body.append(rest.sliced(at, *size));
        at += *size;
        if (rest.sliced(at, 2) != "\r\n")
            return failed();
        at += 2;
    }
}

} // namespace

HttpAnswerProgress readHttpAnswer(const QByteArray& received, bool closed)
{
    // What arrived must look like HTTP from its first bytes on.
    const QByteArrayView start = QByteArrayView(received).first(std::min<qsizetype>(received.size(), 7));
    // Only the bytes present are compared, so "HT" or an empty buffer passes and counts as
    // incomplete while the connection is open.
    if (!QByteArrayView("HTTP/1.").startsWith(start))
        return failed();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return received.size() > kMaxHeadBytes ? failed() : incompleteOrFailed(closed);
    const QByteArrayView head = QByteArrayView(received).first(headEnd);
    const QByteArrayView rest = QByteArrayView(received).sliced(headEnd + 4);

    const qsizetype statusEnd = head.indexOf("\r\n");
    const auto status = statusOf(statusEnd < 0 ? head : head.first(statusEnd));
    if (!status)
        return failed();

    std::optional<qint64> length;
    bool chunked = false;
    qsizetype at = statusEnd < 0 ? head.size() : statusEnd + 2;
    while (at < head.size()) {
        qsizetype lineEnd = head.indexOf("\r\n", at);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(at, lineEnd - at);
        // The last header line has no CRLF inside head; at then lands past head.size() and ends
        // the loop.
        at = lineEnd + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Digits only: a sign is no length.
            const auto parsed = value.isEmpty() || value.front() < '0' || value.front() > '9'
                ? std::nullopt
                : parseDecimalInteger(std::string_view(value.data(), size_t(value.size())));
            // Repeated lengths are accepted only if they agree, since two values would leave the
            // end of the body undecided.
            if (!parsed || (length && *length != *parsed))
                return failed();
            length = *parsed;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = value.compare("chunked", Qt::CaseInsensitive) == 0;
            if (!chunked)
                return failed();
        }
    }

    // These never carry a body, whatever the headers say.
    if (*status < 200 || *status == 204 || *status == 304)
        return complete(*status, {});
    if (chunked)
        return readChunks(*status, rest, closed);
    if (length) {
        if (*length > kMaxHttpBodyBytes)
            return failed();
        if (rest.size() < *length)
            return incompleteOrFailed(closed);
        // Bytes past the announced length are dropped.
        return complete(*status, rest.first(*length).toByteArray());
    }
    if (rest.size() > kMaxHttpBodyBytes)
        return failed();
    // With neither chunks nor a length, only the close marks the end of the body.
    return closed ? complete(*status, rest.toByteArray()) : HttpAnswerProgress{};
}

} // namespace vandril::platform
