#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace vandril::test {

// A loopback HTTP server with the pages the web-app window is tried on.
// "/stall" sends its headers and half its body, then nothing more.
class TestWebServer final : public QObject {
    Q_OBJECT
public:
    TestWebServer()
    {
        (void)m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    void close()
    {
        m_server.close();
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
    }

    QList<QByteArray> requests;

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray head = socket->readAll();
        const QByteArray path = head.split(' ').value(1);
        requests.append(path);
        if (path == "/stall") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4000\r\n\r\n<html><body>");
            return;
        }
        if (path == "/download") {
            reply(socket, "application/octet-stream", "data",
                  "Content-Disposition: attachment; filename=\"sample.bin\"\r\n");
            return;
        }
        if (path == "/inside")
            return reply(socket, "text/html", "<html><title>Inside</title><body>inside</body></html>");
        const QByteArray port = QByteArray::number(m_server.serverPort());
        reply(socket, "text/html",
              "<html><title>Home</title><body>"
              "<a id='inside' href='/inside'>inside</a>"
              "<a id='other-name' href='http://localhost:" + port + "/inside'>other name</a>"
              "<a id='external' href='https://example.com/'>external</a>"
              "<a id='mail' href='mailto:support@example.com'>mail</a>"
              "<a id='tel' href='tel:+4930123456'>tel</a>"
              "<a id='new-window' href='/inside' target='_blank'>new window</a>"
              "<a id='download' href='/download'>download</a>"
              "</body></html>");
    }

    static void reply(QTcpSocket* socket, const QByteArray& type, const QByteArray& body,
                      const QByteArray& extraHeaders = {})
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace vandril::test
