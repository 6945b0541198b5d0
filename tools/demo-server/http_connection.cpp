/*
 * Turns the bytes of one client socket into requests and writes the answers back. Arriving data
 * lands in a buffer; the parser takes at most one complete request from it, announces it with a
 * signal and waits until respond() is called. Input that cannot be accepted takes the same path,
 * as a request that carries an error status. The flags set just before the signal decide how
 * respond() frames its answer, so the two must stay in step.
 */
#include "http_connection.h"

#include <QTcpSocket>
#include <QUrl>

namespace vandril::demo {

namespace {

// Bounds on what one request may hold; nothing this server answers needs more.
constexpr qsizetype maxHeaderBytes = 16 * 1024;
constexpr qint64 maxBodyBytes = 1024 * 1024;

// Accepts the characters HTTP allows in a method or header name. Spaces, control characters and
// bytes above ASCII fail, and so does empty text.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Connection options as lower-case tokens.
QList<QByteArray> connectionOptions(const QList<HttpHeader>& headers)
{
    // Several Connection headers add up to one list, and names can be compared directly because
    // the parser stored them in lower case. A value of "Keep-Alive, Upgrade" yields keep-alive and
    // upgrade.
    QList<QByteArray> options;
    for (const auto& [name, value] : headers) {
        if (name != "connection")
            continue;
        for (const QByteArray& option : value.split(','))
            options.append(option.trimmed().toLower());
    }
    return options;
}

} // namespace

QByteArray HttpRequest::path() const
{
    if (target.startsWith("http://") || target.startsWith("https://"))
        return QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toUtf8();
    // The earlier of '?' and '#' ends the path. For /a#b?c the indexes are 4 and 2, so the cut is
    // at 2; with neither present end stays -1 and the whole target is returned.
    qsizetype end = target.indexOf('?');
    const qsizetype hash = target.indexOf('#');
    if (end < 0 || (hash >= 0 && hash < end))
        end = hash;
    return end < 0 ? target : target.left(end);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// The peer's address and port are copied now because the socket forgets them once it disconnects.
HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peerAddress(socket->peerAddress())
    , m_peerPort(socket->peerPort())
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket->readAll();
        processBuffer();
    });
    // Deletion is deferred because the signal comes from the socket, a child that would otherwise
    // be destroyed while still emitting.
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A socket that dropped before the connect above will not signal again, so without this check
    // the object would stay around.
    if (socket->state() != QAbstractSocket::ConnectedState)
        deleteLater();
}

void HttpConnection::reject(int status, const QString& text)
{
    HttpRequest request;
    request.errorStatus = status;
    request.errorText = text;
    // After a malformed request there is no telling where the next one starts, so everything
    // buffered is dropped.
    m_buffer.clear();
    m_awaitingResponse = true;
    m_keepAlive = false;
    m_headOnly = false;
    Q_EMIT requestReceived(request);
}

void HttpConnection::processBuffer()
{
    if (m_awaitingResponse || m_closing)
        return;

    // Blank lines before a request line are allowed and skipped.
    qsizetype start = 0;
    while (start < m_buffer.size() && (m_buffer.at(start) == '\r' || m_buffer.at(start) == '\n'))
        ++start;
    m_buffer.remove(0, start);
    if (m_buffer.isEmpty())
        return;

    // The head ends at the first blank line, in either line-ending style. Taking the earlier one
    // keeps a blank line inside the body from being mistaken for it.
    const qsizetype crlfEnd = m_buffer.indexOf("\r\n\r\n");
    const qsizetype lfEnd = m_buffer.indexOf("\n\n");
    qsizetype headEnd = -1;
    qsizetype bodyStart = -1;
    if (crlfEnd >= 0 && (lfEnd < 0 || crlfEnd < lfEnd)) {
        headEnd = crlfEnd;
        bodyStart = crlfEnd + 4;
    } else if (lfEnd >= 0) {
        headEnd = lfEnd;
        bodyStart = lfEnd + 2;
    }
    if (headEnd < 0) {
        if (m_buffer.size() > maxHeaderBytes)
            reject(431, QStringLiteral("request head larger than %1 bytes").arg(maxHeaderBytes));
        return;
    }
    if (headEnd > maxHeaderBytes) {
        reject(431, QStringLiteral("request head larger than %1 bytes").arg(maxHeaderBytes));
        return;
    }

    QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    HttpRequest request;
    // Splitting on single spaces means a doubled space gives four parts and is refused.
    const QList<QByteArray> parts = lines.takeFirst().split(' ');
    if (parts.size() != 3 || !isToken(parts.at(0)) || parts.at(1).isEmpty()) {
        reject(400, QStringLiteral("malformed request line"));
        return;
    }
    request.method = parts.at(0);
    request.target = parts.at(1);
    const QByteArray& version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        if (version.startsWith("HTTP/"))
            reject(505, QStringLiteral("HTTP version %1 is not supported").arg(QString::fromLatin1(version)));
        else
            reject(400, QStringLiteral("malformed request line"));
        return;
    }

    for (const QByteArray& line : std::as_const(lines)) {
        // No colon, or a colon at index 0, gives an empty name, which isToken() refuses. "Host :
        // x" fails too because of the space before the colon, as do continuation lines that begin
        // with a space.
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        if (!isToken(name)) {
            reject(400, QStringLiteral("malformed header line"));
            return;
        }
        request.headers.append({name.toLower(), line.mid(colon + 1).trimmed()});
    }

    qint64 contentLength = 0;
    bool hasContentLength = false;
    for (const auto& [name, value] : std::as_const(request.headers)) {
        if (name == "transfer-encoding") {
            reject(501, QStringLiteral("Transfer-Encoding is not supported; send Content-Length"));
            return;
        }
        if (name != "content-length")
            continue;
        // Digits are checked first because toLongLong() alone would take a sign, as in +5; a
        // number too large for 64 bits clears ok. Repeating the same length is accepted.
        bool ok = isDigits(value);
        const qint64 length = ok ? value.toLongLong(&ok) : 0;
        // Two differing lengths would let the next request start in the wrong place.
        if (!ok || (hasContentLength && length != contentLength)) {
            reject(400, QStringLiteral("invalid Content-Length"));
            return;
        }
        contentLength = length;
        hasContentLength = true;
    }
    if (contentLength > maxBodyBytes) {
        reject(413, QStringLiteral("request body larger than %1 bytes").arg(maxBodyBytes));
        return;
    }
    // Nothing has been removed yet, so the head is parsed again from the start when more data
    // arrives.
    if (m_buffer.size() - bodyStart < contentLength)
        return;

    request.body = m_buffer.mid(bodyStart, contentLength);
    m_buffer.remove(0, bodyStart + contentLength);

    const QList<QByteArray> options = connectionOptions(request.headers);
    request.keepAlive = version == "HTTP/1.1" ? !options.contains("close") : options.contains("keep-alive");

    // State goes first because a slot may call respond() before the emit returns, and respond()
    // ignores calls while nothing is awaited.
    m_awaitingResponse = true;
    m_keepAlive = request.keepAlive;
    m_headOnly = request.method == "HEAD";
    Q_EMIT requestReceived(request);
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (!m_awaitingResponse)
        return;
    m_awaitingResponse = false;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    // A body after a HEAD answer would be read as the start of the next response.
    m_socket->write(m_headOnly ? head : head + response.body);

    if (!m_keepAlive) {
        m_closing = true;
        // Pending bytes are still sent before the socket closes; the disconnected signal then
        // deletes this object.
        m_socket->disconnectFromHost();
        return;
    }
    // Queued so that a pipelined request is not answered from inside the
    // caller's respond().
    QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

} // namespace vandril::demo
