/*
 * Serves fixed HTML pages over loopback TCP, so tests can drive a real web engine without an
 * outside server. What arrives on a connection is taken as one request: its path is recorded,
 * compared with the known paths and answered, and a path that matches none gets the home page.
 * Replies close their connection, except for the stalled one, which is left open. All of it runs
 * on socket signals, so a test must keep the event loop turning to get an answer.
 */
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
    // No port is named, so the system picks a free one and two servers in one test do not collide.
    TestWebServer()
    {
        (void)m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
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
        // Closing the listener leaves accepted connections open, so they are aborted one by one; a
        // socket deleted meanwhile reads as null and is skipped.
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
    }

    // Paths in order of arrival, repeats included, so a test can count the loads of one page or
    // see that none came.
    QList<QByteArray> requests;

    // What /files offers as a data: URL and as a blob:.
    static constexpr const char* kDataFile = "{\"flows\": [1, 2, 3]}";
    // Pasted as it is into a single-quoted script string within a double-quoted attribute, so it
    // must hold no quotes, backslashes or line breaks. The data file goes through Base64 and may
    // have quotes.
    static constexpr const char* kBlobFile = "notes from the page";

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray head = socket->readAll();
        // "GET /inside HTTP/1.1" splits into three parts and the second is the path; value(1)
        // gives an empty array if there is no second part.
        const QByteArray path = head.split(' ').value(1);
        requests.append(path);
        if (path == "/stall") {
            // Promises 4000 bytes, sends 12 and keeps the connection open, so the load neither
            // completes nor fails by itself.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4000\r\n\r\n<html><body>");
            return;
        }
        if (path == "/download") {
            // The attachment header makes the engine download the body instead of showing it.
            reply(socket, "application/octet-stream", "data",
                  "Content-Disposition: attachment; filename=\"sample.bin\"\r\n");
            return;
        }
        if (path == "/inside")
            return reply(socket, "text/html", "<html><title>Inside</title><body>inside</body></html>");
        if (path == "/untitled")
            return reply(socket, "text/html", "<html><body>no title here</body></html>");
        if (path == "/files") {
            return reply(socket, "text/html",
                         "<html><title>Files</title><body>"
                         "<a id='link' href='/download'>link</a> "
                         "<a id='data' download='flows.json' href='data:application/json;base64," +
                             QByteArray(kDataFile).toBase64() +
                             "'>data</a> "
                             "<button id='blob' onclick=\"const a = document.createElement('a');"
                             " a.href = window.URL.createObjectURL(new Blob(['" +
                             kBlobFile +
                             "'], {type: 'text/plain'})); a.download = 'notes.txt';"
                             " document.body.appendChild(a); a.click();\">blob</button>"
                             "</body></html>");
        }
        if (path == "/unsaved") {
            // The handler asks for the leave-page prompt in both ways engines know. The input
            // gives a test something to act on first, as engines prompt only after a user's
            // gesture.
            return reply(socket, "text/html",
                         "<html><title>Unsaved</title><body><input id='edit'><script>"
                         "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'x'; });"
                         "</script></body></html>");
        }
        if (path == "/keys") {
            // Only Ctrl+R is claimed by this page, and the title "kept" shows that the page got
            // it.
            return reply(socket, "text/html",
                         "<html><title>Keys</title><body><input id='edit'> findme and findme again<script>"
                         "addEventListener('keydown', e => {"
                         " if (e.ctrlKey && e.key == 'r') { e.preventDefault(); document.title = 'kept'; } });"
                         "</script></body></html>");
        }
        if (path == "/console") {
            return reply(socket, "text/html",
                         "<html><title>Console</title><body><script>"
                         "console.log('hello from the page'); console.error('something broke');"
                         "</script></body></html>");
        }
        // A page that keeps the keys and the context menu a browser offers.
        if (path == "/editor") {
            return reply(socket, "text/html",
                         "<html><title>Editor</title><body><input id='edit'> findme<script>"
                         "addEventListener('keydown', e => { if (e.ctrlKey && 'f=+-0'.includes(e.key)) {"
                         " e.preventDefault(); document.title = 'Editor ' + e.key; } });"
                         "addEventListener('contextmenu', e => e.preventDefault());"
                         "</script><button id='ask' onclick=\"document.title = confirm('Delete 3 nodes?')"
                         " ? 'yes' : 'no'\">ask</button></body></html>");
        }
        if (path == "/popups") {
            // "blank-same" and "blank-away" open an empty window and set its address afterwards,
            // so the target is unknown when the window is asked for; "blank" never sets one.
            return reply(socket, "text/html",
                         "<html><title>Popups</title><body>"
                         "<button id='same' onclick=\"window.open('/inside')\">same</button>"
                         "<button id='blank-same' onclick=\"window.open('').location.href = '/inside'\">a</button>"
                         "<button id='blank-away' onclick=\"window.open('about:blank').location.href ="
                         " 'https://example.com/away'\">b</button>"
                         "<button id='blank' onclick=\"window.open('')\">c</button>"
                         "<button id='sized' onclick=\"window.open('/inside', '', 'width=600,height=500')\">d</button>"
                         "</body></html>");
        }
        // The "other-name" link needs the port to reach this same server under another host name.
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

    // Each line in extraHeaders must bring its own line end, since only the blank line after the
    // headers is added here. The length is counted in bytes, and disconnectFromHost() still sends
    // what is waiting before it closes.
    static void reply(QTcpSocket* socket, const QByteArray& type, const QByteArray& body,
                      const QByteArray& extraHeaders = {})
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Does not own the sockets: they are children of m_server.
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace vandril::test
