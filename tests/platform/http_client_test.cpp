/*
 * Feeds canned bytes to two HTTP clients and to the parser readHttpAnswer. LoopbackServer plays
 * the service on a free port, and get() creates a client, runs its task and flattens the outcome
 * to one optional. The typed tests hold both clients to the same rule: a complete HTTP answer is a
 * response whatever its status, and anything else is nullopt. Tests for LoopbackHttpClient alone
 * and a table for the parser follow. Server and client share the test's thread, so both advance
 * only while an event loop runs.
 */
#include "platform/http_answer.h"
#include "platform/loopback_http_client.h"
#include "platform/network_http_client.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vandril::platform {
namespace {

// Content-Length is computed from the body, so the two agree. Each extra header must bring its own
// line ending, because the blank line that ends the head follows directly.
QByteArray httpAnswer(int status, const QByteArray& reason, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + "Connection: close\r\n" + extraHeaders + "\r\n" + body;
}

// A server on 127.0.0.1 that gives every request the same canned bytes
// (nothing at all when `reply` is empty) after `delay`, and keeps the heads
// of the requests it saw.
class LoopbackServer {
public:
    // The handlers capture this, so the server must stay where it was built while it is in use.
    // They are bound to m_server and its sockets and go away with them.
    explicit LoopbackServer(QByteArray reply, bool closeAfterReply = true, std::chrono::milliseconds delay = 0ms)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, reply, closeAfterReply, delay] {
            // Several connections may be waiting when the signal comes, so the queue is emptied
            // until it returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // One buffer for each connection, held by the handler, because a request head can
                // arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, reply, closeAfterReply, delay] {
                    buffer->append(socket->readAll());
                    qsizetype end = 0;
                    // A head ends at the blank line. For GET / HTTP/1.1 followed by one, end is 14
                    // and 18 bytes are removed, which leaves the start of a following request in
                    // place. This works because a GET carries no body.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        requests.append(buffer->left(end));
                        buffer->remove(0, end + 4);
                        // The socket is the timer's context, so a reply still waiting is dropped
                        // if the socket is destroyed first.
                        QTimer::singleShot(delay, socket, [socket, reply, closeAfterReply] {
                            socket->write(reply);
                            // disconnectFromHost sends what write() queued before it closes, so
                            // the reply is not cut short.
                            if (closeAfterReply)
                                socket->disconnectFromHost();
                        });
                    }
                });
            }
        });
    }

    // The port is known because the constructor already listens. The path must start with a slash,
    // as it is joined directly to the port.
    [[nodiscard]] QUrl url(const QString& path = u"/api/v1/health"_s) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }

    // Declared before m_server and therefore destroyed after it, so a handler that runs while the
    // server is torn down still finds the list.
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
};

// The client lives until its task is done. The outer optional from runTask is folded into the
// inner one, so a task without a result within 20 s looks the same as an answer of nullopt; the
// elapsed-time checks in some tests tell the two apart.
template <typename Client>
std::optional<HttpResponse> get(const QUrl& url, std::chrono::milliseconds timeout = 2s)
{
    Client client;
    return test::runTask(client.get(url, timeout), 20s).value_or(std::nullopt);
}

// Both clients keep the same promise on loopback: the service's health is
// asked through one, the update feed through the other.
template <typename Client>
class HttpClients : public ::testing::Test {};
using ClientTypes = ::testing::Types<NetworkHttpClient, LoopbackHttpClient>;
// Instantiates each TYPED_TEST below once for each client, with TypeParam naming the one in use.
TYPED_TEST_SUITE(HttpClients, ClientTypes);

TYPED_TEST(HttpClients, AnyHttpAnswerIsAResponse)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"ok", httpAnswer(200, "OK", R"({"status":"ok"})"), 200, R"({"status":"ok"})"},
        {"server error", httpAnswer(500, "Internal Server Error", "boom"), 500, "boom"},
        {"not found", httpAnswer(404, "Not Found", "nope"), 404, "nope"},
        {"no content", httpAnswer(204, "No Content", ""), 204, ""},
        {"redirect is not followed", httpAnswer(302, "Found", "", "Location: http://127.0.0.1:9/elsewhere\r\n"), 302, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply);
        const std::optional<HttpResponse> response = get<TypeParam>(server.url());
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        // Exactly one request: the client neither retried after an error status nor came back to
        // this server by itself.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests.first().startsWith("GET /api/v1/health HTTP/1.1\r\n")) << server.requests.first().constData();
    }
}

TYPED_TEST(HttpClients, BodiesPastTheCapAreNotRead)
{
    // A body of exactly kMaxHttpBodyBytes is still delivered whole; one byte more gives no
    // response at all rather than a shortened one.
    const QByteArray atCap(kMaxHttpBodyBytes, 'x');
    LoopbackServer fits(httpAnswer(200, "OK", atCap));
    const auto whole = get<TypeParam>(fits.url());
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->body.size(), kMaxHttpBodyBytes);

    // Announced, and sent without a length until the connection closes.
    const QByteArray over(kMaxHttpBodyBytes + 1, 'x');
    LoopbackServer announced(httpAnswer(200, "OK", over));
    EXPECT_FALSE(get<TypeParam>(announced.url()).has_value());
    // With no Content-Length to judge by, the excess shows only when the received bytes are
    // counted.
    LoopbackServer unannounced("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(2 * kMaxHttpBodyBytes, 'x'));
    EXPECT_FALSE(get<TypeParam>(unannounced.url()).has_value());
}

TYPED_TEST(HttpClients, NoAnswerIsNullopt)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool closeAfterReply;
        std::chrono::milliseconds minimum;
    };
    // The silent and stalled cases can end only by the 300 ms timeout; 250 ms leaves room for a
    // timer that fires slightly early. The other two end when the server closes or sends something
    // that is not HTTP, so they have no minimum. Ten of 100 announced bytes must not pass for a
    // body.
    const Case cases[] = {
        {"accepts and stays silent", {}, false, 250ms},
        {"headers, then the body stalls", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", false, 250ms},
        {"closes without answering", {}, true, 0ms},
        {"not HTTP at all", "SSH-2.0-something\r\n", true, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.reply, c.closeAfterReply);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(get<TypeParam>(server.url(), 300ms).has_value(), false);
        EXPECT_GE(elapsed.elapsed(), c.minimum.count());
        // Far below the 20 s that get() allows, so this shows that the client's own timeout ended
        // the wait.
        EXPECT_LT(elapsed.elapsed(), 2000);
    }
}

TYPED_TEST(HttpClients, RefusedConnectionIsNulloptAtOnce)
{
    // Listening and closing again yields a port that was free a moment ago, so a connection to it
    // is refused unless another program takes it in between.
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost));
    const quint16 port = placeholder.serverPort();
    placeholder.close();

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(get<TypeParam>(QUrl(u"http://127.0.0.1:%1/api/v1/health"_s.arg(port))).has_value());
    // Less than the default timeout of 2 s, so the refusal itself ended the request.
    EXPECT_LT(elapsed.elapsed(), 1000);
}

TYPED_TEST(HttpClients, UnusableUrlIsNullopt)
{
    // An empty URL, one without a host and one whose scheme is not HTTP.
    for (const QUrl& url : {QUrl(), QUrl(u"http://"_s), QUrl(u"gopher://127.0.0.1/"_s)}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_FALSE(get<TypeParam>(url).has_value());
    }
}

TYPED_TEST(HttpClients, NeverAnswersFromACache)
{
    // The headers permit an hour of caching and supply a validator. A caching client would skip
    // the second request or send it with If-None-Match, and the checks below cover both.
    LoopbackServer server(httpAnswer(200, "OK", "fresh", "Cache-Control: public, max-age=3600\r\nETag: \"v1\"\r\n"));
    // One client serves both rounds. The helper get() would build a new one each time, and a cache
    // kept inside the client would go unnoticed.
    TypeParam client;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto response = test::runTask(client.get(server.url(), 2s)).value_or(std::nullopt);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
    }
    EXPECT_EQ(server.requests.size(), 2);
    for (const QByteArray& request : std::as_const(server.requests))
        EXPECT_FALSE(request.contains("If-None-Match")) << request.constData();
}

TYPED_TEST(HttpClients, RequestOutlivesTheClient)
{
    // The 300 ms delay keeps the request in flight while the client is destroyed.
    LoopbackServer server(httpAnswer(200, "OK", "late"), true, 300ms);
    auto client = std::make_unique<TypeParam>();
    // The outer optional says whether the callback ran, the inner one whether there was an answer.
    // It is declared before context, so it outlives the connection that writes to it.
    std::optional<std::optional<HttpResponse>> result;
    QObject context;
    QCoro::connect(client->get(server.url(), 2s), &context, [&result](std::optional<HttpResponse> response) {
        result = std::move(response);
    });
    // Nothing has been answered yet, so from here on the request must not rely on any state in the
    // client object.
    client.reset();
    ASSERT_TRUE(test::waitUntil([&result] { return result.has_value(); }, 5s));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->status, 200);
    EXPECT_EQ((*result)->body, "late");
}

TEST(LoopbackHttpClient, OnlyThisMachineIsAsked)
{
    // Each would be a request leaving the machine, or a name to look up.
    for (const QString& url : {u"http://192.0.2.1:80/"_s, u"http://localhost:9/"_s, u"http://[2001:db8::1]:80/"_s,
                               u"http://user@127.0.0.1:9/"_s}) {
        SCOPED_TRACE(url.toStdString());
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(get<LoopbackHttpClient>(QUrl(url), 5s).has_value());
        EXPECT_LT(elapsed.elapsed(), 1000);
    }
}

TEST(LoopbackHttpClient, ReadsChunkedBodies)
{
    // Chunks of 5 and 6 bytes, the second with an extension after the semicolon that must be
    // ignored. The server keeps the connection open, so the chunk of size 0 has to end the answer
    // by itself.
    LoopbackServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n",
                          false);
    const auto response = get<LoopbackHttpClient>(server.url());
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->body, "hello world");
}

// Drives the parser without a socket. It gets all bytes received so far and whether the peer has
// closed, and says whether to wait, stop with a response or give up.
TEST(HttpAnswer, ReadsWhatArrivedSoFar)
{
    using Stage = HttpAnswerProgress::Stage;
    struct Case {
        const char* name;
        QByteArray received;
        bool closed;
        Stage stage;
        // Left at its default where the stage is not complete, because status and body are
        // compared for complete answers only.
        int status = 0;
        QByteArray body = {};
    };
    // The same bytes can change stage on closing: without a length, boom is incomplete while the
    // connection is open and complete once it closes, but two of three announced bytes turn from
    // incomplete to failed. A 204 has no body and is complete at the end of its headers. The two
    // sizes past the cap are one number, 1048577 in decimal and 100001 in hexadecimal, and both
    // fail before any body byte has arrived.
    const Case cases[] = {
        {"nothing yet", "", false, Stage::incomplete},
        {"closed before anything", "", true, Stage::failed},
        {"half a status line", "HTTP/1.", false, Stage::incomplete},
        {"not HTTP", "SSH-2.0-x\r\n", false, Stage::failed},
        {"headers not ended", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", false, Stage::incomplete},
        {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", false, Stage::failed},
        {"status without reason", "HTTP/1.0 200\r\nContent-Length: 0\r\n\r\n", false, Stage::complete, 200},
        {"length reached", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nok", false, Stage::complete, 200, "ok"},
        {"length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok", false, Stage::incomplete},
        {"closed short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok", true, Stage::failed},
        {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok", false, Stage::failed},
        {"two lengths disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
         Stage::failed},
        {"length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", false, Stage::failed},
        {"until the close", "HTTP/1.1 500 Oops\r\n\r\nboom", false, Stage::incomplete},
        {"closed", "HTTP/1.1 500 Oops\r\n\r\nboom", true, Stage::complete, 500, "boom"},
        {"no content needs no close", "HTTP/1.1 204 No Content\r\n\r\n", false, Stage::complete, 204},
        {"chunks in progress", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", false,
         Stage::incomplete},
        {"chunks with trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX: 1\r\n\r\n", false,
         Stage::complete, 200, "ok"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Stage::failed},
        {"chunk past the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", false, Stage::failed},
        {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", true, Stage::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswerProgress progress = readHttpAnswer(c.received, c.closed);
        EXPECT_EQ(progress.stage, c.stage);
        if (c.stage == Stage::complete) {
            EXPECT_EQ(progress.response.status, c.status);
            EXPECT_EQ(progress.response.body, c.body);
        }
    }
}

} // namespace
} // namespace vandril::platform
