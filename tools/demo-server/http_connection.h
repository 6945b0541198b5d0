#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QTcpSocket;

namespace vandril::demo {

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QByteArray body;
    // Header names in lower case, in arrival order.
    QList<HttpHeader> headers;
    bool keepAlive = false;
    // Non-zero when the bytes were not an acceptable request; the answer
    // must carry this status and the connection closes after it.
    int errorStatus = 0;
    QString errorText;

    // The target without query or fragment.
    [[nodiscard]] QByteArray path() const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<HttpHeader> headers;
};

[[nodiscard]] QByteArray reasonPhrase(int status);

// One client connection speaking just enough HTTP/1.1 for a browser, a
// polling client and tests: request line, headers, Content-Length bodies and
// keep-alive. Requests are answered one at a time in order; a request that
// arrives while one is unanswered waits in the buffer. The object deletes
// itself when the peer goes away.
class HttpConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)

public:
    explicit HttpConnection(QTcpSocket* socket, QObject* parent = nullptr);

    // Answers the request last announced by requestReceived(); call once per request.
    void respond(const HttpResponse& response);

    [[nodiscard]] QHostAddress peerAddress() const { return m_peerAddress; }
    [[nodiscard]] quint16 peerPort() const { return m_peerPort; }

Q_SIGNALS:
    void requestReceived(const vandril::demo::HttpRequest& request);

private:
    void processBuffer();
    void reject(int status, const QString& text);

    QTcpSocket* m_socket;
    QHostAddress m_peerAddress;
    quint16 m_peerPort;
    QByteArray m_buffer;
    bool m_awaitingResponse = false;
    bool m_keepAlive = false;
    bool m_headOnly = false;
    bool m_closing = false;
};

} // namespace vandril::demo
