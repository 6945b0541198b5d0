// Runs the real stand-in server binary on a free loopback port with a
// throw-away data folder and checks its outward contract over real HTTP.

#include "test_support.h"
#include "free_port.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace vandril::test {
namespace {

using namespace std::chrono_literals;

// Limits a single wait, not a whole exchange; a response that arrives in pieces may take longer in
// total.
constexpr int ioTimeoutMs = 5000;

// A header that occurs twice keeps only its last value, because insert replaces the earlier one.
struct Response {
    int status = 0;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Reads one response whose body is framed by Content-Length; `headOnly` for
// answers to HEAD, which carry none.
std::optional<Response> readResponse(QTcpSocket& socket, bool headOnly = false)
{
    QByteArray buffer;
    qsizetype headEnd = -1;
    // Reads byte by byte so that nothing after the blank line is taken from the socket. With
    // larger reads the start of the body, or of the next pipelined response, would land in this
    // buffer and be lost.
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(ioTimeoutMs))
            return std::nullopt;
        buffer += socket.read(1);
    }
    Response response;
    // Splitting at the line feed leaves a carriage return on each line, which the later trims
    // remove.
    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.takeFirst().trimmed().split(' ');
    if (statusLine.size() < 2 || statusLine.at(0) != "HTTP/1.1")
        return std::nullopt;
    response.status = statusLine.at(1).toInt();
    for (const QByteArray& line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or unreadable length becomes 0 and gives an empty body. For HEAD the header may
    // name the size a GET would send, so it must not be waited for.
    const qint64 length = headOnly ? 0 : response.headers.value("content-length").toLongLong();
    while (response.body.size() < length) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(ioTimeoutMs))
            return std::nullopt;
        // Asks for no more than is still missing, which leaves a following response on the same
        // connection untouched.
        response.body += socket.read(length - response.body.size());
    }
    return response;
}

// Opens a fresh connection for each call. No value means that connecting or reading failed or
// timed out; an error status such as 404 is still a response.
std::optional<Response> request(quint16 port, const QByteArray& path, const QByteArray& method = "GET")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(ioTimeoutMs))
        return std::nullopt;
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return readResponse(socket, method == "HEAD");
}

// Anything that isn't a JSON object gives an empty one, so a bad body shows up as a failed field
// check in the test.
QJsonObject jsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Each test gets its own data folder, port and server process. Tests that need the server up call
// start(); those that expect it to fail call launch() and then exitStatus(). Files written to the
// data folder before or during the run steer the server.
class DemoServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Covers tests that leave the server running or stop early on a failed assertion. Waiting
        // after the kill reaps the process before its data folder is removed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(ioTimeoutMs);
        }
    }

    // Starts the server without waiting for it; `environment` entries with a
    // null value are removed from the inherited environment.
    void launch(const QHash<QString, QString>& environment = {})
    {
        // The order matters: the inherited values come first, then the fixture's, then the
        // caller's, so a test can replace or remove even PORT and DATA_DIR.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(m_port));
        env.insert(QStringLiteral("DATA_DIR"), m_data.path());
        env.insert(QStringLiteral("NODE_ENV"), QStringLiteral("production"));
        // A limit set in the developer's own shell would make the log rotate in tests that count
        // its lines.
        env.remove(QStringLiteral("VANDRIL_DEMO_LOG_LIMIT"));
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            // Only a null string removes the variable. An empty but non-null one would set it to
            // an empty value.
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        m_server.setProcessEnvironment(env);
        // With DATA_DIR removed the server falls back to its working directory, so this keeps its
        // files in the temporary folder in that case too.
        m_server.setWorkingDirectory(m_data.path());
        m_server.start(QStringLiteral(VANDRIL_DEMO_SERVER_PATH), {});
        ASSERT_TRUE(m_server.waitForStarted(ioTimeoutMs)) << qPrintable(m_server.errorString());
    }

    // Starts the server and waits for its start-up line.
    void start(const QHash<QString, QString>& environment = {})
    {
        launch(environment);
        ASSERT_NO_FATAL_FAILURE();
        QElapsedTimer clock;
        clock.start();
        // Stops at the first full line, when the server ends, or after 10 s. Waiting in slices of
        // 100 ms lets it notice an early exit without using up the whole time.
        while (!m_stdout.contains('\n') && m_server.state() == QProcess::Running && clock.elapsed() < 10'000) {
            m_server.waitForReadyRead(100);
            m_stdout += m_server.readAllStandardOutput();
        }
        // The whole output must equal this one line, so extra text on standard output fails too.
        // Once it has been seen, requests can be sent without retrying.
        ASSERT_EQ(m_stdout, "Vandril server listening on http://127.0.0.1:" + QByteArray::number(m_port) + '\n')
            << "stderr: " << m_server.readAllStandardError().constData();
    }

    // Waits for the server to end on its own; nullopt when it keeps running.
    std::optional<int> exitStatus()
    {
        if (!m_server.waitForFinished(10'000))
            return std::nullopt;
        // A server ended by a signal has no exit code of its own. The value -1 can't be mistaken
        // for a real one, which lies between 0 and 255.
        if (m_server.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_server.exitCode();
    }

    // Reads the file afresh on each call, so it can be used while the server still runs. A line
    // that isn't an object is reported as a failure but still adds an empty entry, which keeps the
    // count and the positions of the others right.
    [[nodiscard]] QList<QJsonObject> logLines() const
    {
        QList<QJsonObject> objects;
        for (const QByteArray& line : m_data.read(QStringLiteral("logs/server.log")).split('\n')) {
            // The newline that ends the last entry leaves an empty piece after the split.
            if (line.isEmpty())
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(line);
            EXPECT_TRUE(document.isObject()) << "not a JSON object: " << line.constData();
            objects.append(document.object());
        }
        return objects;
    }

    TempHome m_data;
    // Chosen once per test and used both for the server's environment and for the requests. A test
    // that wants another port must change it before start().
    quint16 m_port = freePort();
    QProcess m_server;
    // Collects output across reads, since the start-up line may arrive in pieces.
    QByteArray m_stdout;
};

TEST_F(DemoServerTest, HealthAnswers200WithJson)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const auto response = request(m_port, "/api/v1/health");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->headers.value("content-type"), "application/json");
    const QJsonObject body = jsonObject(response->body);
    EXPECT_EQ(body.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(body.value(QStringLiteral("env")).toString(), QStringLiteral("production"));
}

// One server handles all the cases while the files change under it, so both must be looked at
// again for each request. The apply request is merged only when the reply has an object under
// "data"; other replies pass through as written.
TEST_F(DemoServerTest, UpdateReplyFollowsSettingsFileAndApplyRequest)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> settings; // demo-server/update.json, none when absent
        bool applyFile;                     // updates/apply.json exists
        int status;
        QByteArray body;                    // compared as JSON when it parses, else byte for byte
    };
    // Order matters for the third case: it follows one with an apply file and shows that the flag
    // goes back to false when the file is gone. In a wrapped reply from the settings file the flag
    // is added only when there is a request, as the fourth and fifth cases show.
    const Case cases[] = {
        {"default", std::nullopt, false, 200,
         R"({"data":{"autoUpdateEnabled":false,"channel":"stable","applyRequested":false}})"},
        {"default with apply request", std::nullopt, true, 200,
         R"({"data":{"autoUpdateEnabled":false,"channel":"stable","applyRequested":true}})"},
        {"apply request withdrawn", std::nullopt, false, 200,
         R"({"data":{"autoUpdateEnabled":false,"channel":"stable","applyRequested":false}})"},
        {"wrapped reply as written", R"({"data": {"autoUpdateEnabled": true, "channel": "beta"}})", false, 200,
         R"({"data": {"autoUpdateEnabled": true, "channel": "beta"}})"},
        {"wrapped reply with apply request", R"({"data":{"autoUpdateEnabled":true,"channel":"beta"}})", true, 200,
         R"({"data":{"autoUpdateEnabled":true,"channel":"beta","applyRequested":true}})"},
        {"top-level reply untouched by apply request", R"({"autoUpdateEnabled":true})", true, 200,
         R"({"autoUpdateEnabled":true})"},
        {"string data untouched", R"({"data":"later","channel":"beta"})", true, 200,
         R"({"data":"later","channel":"beta"})"},
        {"empty wrapper", R"({"data":{}})", false, 200, R"({"data":{}})"},
        {"chosen status and body", R"({"status":500,"body":{"error":"boom"}})", true, 500, R"({"error":"boom"})"},
        {"chosen status, text body", R"({"status":200,"body":"not json"})", false, 200, "not json"},
        {"file that is not JSON", "garbage{", false, 200, "garbage{"},
    };

    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are cleared first, so a case without them sees the defaults and not what the
        // previous case left.
        QFile::remove(m_data.file(QStringLiteral("demo-server/update.json")));
        QFile::remove(m_data.file(QStringLiteral("updates/apply.json")));
        if (c.settings)
            m_data.write(QStringLiteral("demo-server/update.json"), *c.settings);
        if (c.applyFile)
            m_data.write(QStringLiteral("updates/apply.json"), "{}");

        const auto response = request(m_port, "/api/v1/meta/update");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // A text that doesn't parse gives a null document and is compared byte for byte. Parsed
        // bodies are compared by content, so spacing and key order don't matter.
        const QJsonDocument expected = QJsonDocument::fromJson(c.body);
        if (expected.isNull())
            EXPECT_EQ(response->body, c.body);
        else
            EXPECT_EQ(QJsonDocument::fromJson(response->body), expected) << response->body.constData();
    }
}

TEST_F(DemoServerTest, PageOffersEveryKindOfLink)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const auto page = request(m_port, "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->headers.value("content-type").startsWith("text/html"));
    const QString html = QString::fromUtf8(page->body);
    // PORT is a placeholder for the server's port. The pattern for an outside link needs it in its
    // lookahead, which turns down addresses that point back to this server.
    const char* const patterns[] = {
        R"(<title>[^<]*Vandril[^<]*</title>)",
        R"(<a [^>]*href="/about")",
        R"(<form [^>]*action="/about")",
        R"(href="https?://(?!127\.0\.0\.1:PORT/)[^"]+")",
        R"(href="mailto:[^"]+")",
        R"(<a [^>]*target="_blank")",
        R"(<a [^>]*href="/download/sample\.txt"[^>]*download)",
    };
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const QString withPort = QString::fromLatin1(pattern).replace(QStringLiteral("PORT"), QString::number(m_port));
        EXPECT_TRUE(html.contains(QRegularExpression(withPort))) << page->body.constData();
    }

    // The page the link and the form lead to, with the query shown as text.
    const auto about = request(m_port, "/about?q=%3Cb%3Elogs");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->status, 200);
    // The query decodes to <b>logs and must come back escaped, or the browser would take it as
    // markup instead of text.
    EXPECT_TRUE(about->body.contains("&lt;b&gt;logs")) << about->body.constData();

    const auto download = request(m_port, "/download/sample.txt");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    // The attachment disposition makes a browser save the file instead of showing it.
    EXPECT_TRUE(download->headers.value("content-disposition").startsWith("attachment")) << download->headers.value("content-disposition").constData();
    EXPECT_FALSE(download->body.isEmpty());
}

TEST_F(DemoServerTest, OtherRequestsGetJsonErrors)
{
    struct Case {
        QByteArray method;
        QByteArray path;
        int status;
    };
    // An unknown path gives 404, and a known path with the wrong method gives 405. The path
    // /api/v1/healthz shows that paths are matched whole, since it merely begins like a known one.
    const Case cases[] = {
        {"GET", "/nothing/here", 404},
        {"GET", "/api/v1/healthz", 404},
        {"POST", "/api/v1/health", 405},
        {"DELETE", "/", 405},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE(QByteArray(c.method + ' ' + c.path).constData());
        const auto response = request(m_port, c.path, c.method);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->headers.value("content-type"), "application/json");
        EXPECT_TRUE(jsonObject(response->body).contains(QStringLiteral("error"))) << response->body.constData();
    }
}

TEST_F(DemoServerTest, KeepsConnectionOpenAcrossRequests)
{
    ASSERT_NO_FATAL_FAILURE(start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    ASSERT_TRUE(socket.waitForConnected(ioTimeoutMs));

    // Two pipelined requests, then a HEAD whose answer must carry no body, or
    // the last answer would not parse.
    socket.write("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n"
                 "POST /api/v1/nothing HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    // Answers must come back in the order of the requests. The five bytes of "hello" have to be
    // consumed by the server even though the path is unknown, or they would be read as the start
    // of the HEAD request.
    const auto first = readResponse(socket);
    const auto second = readResponse(socket);
    socket.write("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto head = readResponse(socket, true);
    socket.write("GET /api/v1/meta/update HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto last = readResponse(socket);
    // Checked only after all four reads, because a fault in an earlier answer often shows as a
    // later one that can't be parsed.
    ASSERT_TRUE(first && second && head && last);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(second->status, 404);
    EXPECT_EQ(head->status, 200);
    // HEAD still states the size of the page, although no body follows.
    EXPECT_GT(head->headers.value("content-length").toInt(), 0);
    EXPECT_EQ(last->status, 200);
    EXPECT_EQ(last->headers.value("connection"), "close");
    // The connection may have closed already while the answer was being read. waitForDisconnected
    // returns false for a socket that isn't connected, so the state has to be looked at first.
    EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(ioTimeoutMs));
}

TEST_F(DemoServerTest, RefusesMalformedRequestsAndCloses)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
    };
    // Each case breaks one rule and expects the status for it. The oversized body is only
    // announced and never sent, so the server must refuse it from the header alone. The two
    // lengths differ, which leaves it unclear where the body ends.
    const Case cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"length not a number", "GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"two lengths", "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
        {"head too large", "GET / HTTP/1.1\r\nX: " + QByteArray(20'000, 'a') + "\r\n\r\n", 431},
        {"other version", "GET / HTTP/2.0\r\n\r\n", 505},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own connection, because the server closes it after refusing.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(socket.waitForConnected(ioTimeoutMs));
        socket.write(c.bytes);
        const auto response = readResponse(socket);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // After a malformed request the start of the next one can't be found, so the connection
        // has to end, and the header must say so.
        EXPECT_EQ(response->headers.value("connection"), "close");
        EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(ioTimeoutMs));
    }
    // Still serving after all that.
    const auto health = request(m_port, "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_F(DemoServerTest, LogsJsonLinesWithRequestFields)
{
    // An empty object switches no fault on; the file is replaced further down while the server
    // runs.
    m_data.write(QStringLiteral("demo-server/faults.json"), "{}");
    // Taken before the start and again after the last answer, so each logged time must lie between
    // the two.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(request(m_port, "/api/v1/health?probe=1"));
    ASSERT_TRUE(request(m_port, "/missing"));
    m_data.write(QStringLiteral("demo-server/faults.json"), R"({"healthStatus": 503})");
    const auto failing = request(m_port, "/api/v1/health");
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 503);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QList<QJsonObject> lines = logLines();
    // One line for the start and one for each of the three requests. The server is still running,
    // so there is no line for its stop.
    ASSERT_EQ(lines.size(), 4);
    for (const QJsonObject& line : lines) {
        SCOPED_TRACE(QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        const QJsonValue time = line.value(QStringLiteral("time"));
        EXPECT_TRUE(time.isDouble());
        EXPECT_GE(time.toDouble(), static_cast<double>(before));
        EXPECT_LE(time.toDouble(), static_cast<double>(after));
        EXPECT_TRUE(line.value(QStringLiteral("msg")).isString());
        // Ties the lines to this very process and not to some other writer of the file.
        EXPECT_EQ(line.value(QStringLiteral("pid")).toInteger(), m_server.processId());
        EXPECT_TRUE(line.value(QStringLiteral("hostname")).isString());
    }

    EXPECT_EQ(lines.at(0).value(QStringLiteral("level")).toInt(), 30);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("port")).toInt(), m_port);

    struct Expected {
        int level;
        const char* url;
        int statusCode;
        bool hasError;
    };
    // The level follows the status: 30 for success, 40 for a client error, 50 for a server error.
    // Only the last carries error details. The logged address keeps its query.
    const Expected requests[] = {
        {30, "/api/v1/health?probe=1", 200, false},
        {40, "/missing", 404, false},
        {50, "/api/v1/health", 503, true},
    };
    for (qsizetype i = 0; i < 3; ++i) {
        const Expected& e = requests[i];
        const QJsonObject& line = lines.at(i + 1);
        SCOPED_TRACE(e.url);
        EXPECT_EQ(line.value(QStringLiteral("level")).toInt(), e.level);
        const QJsonObject req = line.value(QStringLiteral("req")).toObject();
        EXPECT_EQ(req.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        EXPECT_EQ(req.value(QStringLiteral("url")).toString(), QString::fromLatin1(e.url));
        EXPECT_EQ(line.value(QStringLiteral("res")).toObject().value(QStringLiteral("statusCode")).toInt(), e.statusCode);
        EXPECT_TRUE(line.value(QStringLiteral("responseTime")).isDouble());
        EXPECT_EQ(line.contains(QStringLiteral("err")), e.hasError);
        if (e.hasError) {
            const QJsonObject err = line.value(QStringLiteral("err")).toObject();
            EXPECT_FALSE(err.value(QStringLiteral("message")).toString().isEmpty());
            EXPECT_FALSE(err.value(QStringLiteral("type")).toString().isEmpty());
            // The stack text begins with the error's type, so the two fields must agree.
            EXPECT_TRUE(err.value(QStringLiteral("stack")).toString().startsWith(err.value(QStringLiteral("type")).toString()));
        }
    }
}

TEST_F(DemoServerTest, RotatesTheLogPastTheSizeLimit)
{
    // Small enough for 20 requests to pass it, so the test needs no large amount of traffic.
    constexpr qint64 limit = 2000;
    ASSERT_NO_FATAL_FAILURE(start({{QStringLiteral("VANDRIL_DEMO_LOG_LIMIT"), QString::number(limit)}}));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(request(m_port, "/api/v1/health"));

    const QFileInfo current(m_data.file(QStringLiteral("logs/server.log")));
    const QFileInfo old(m_data.file(QStringLiteral("logs/server.log.old")));
    ASSERT_TRUE(old.exists());
    // Both files keep within the limit, so rotation has to happen before the line that would go
    // past it.
    EXPECT_LE(current.size(), limit);
    EXPECT_LE(old.size(), limit);
    // Together they hold more than 2000 bytes, which shows that the older lines were moved aside
    // and not thrown away.
    EXPECT_GT(current.size() + old.size(), limit);
    // No line is split across the two files.
    for (const QString& path : {current.filePath(), old.filePath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_TRUE(QJsonDocument::fromJson(line).isObject()) << line.constData();
            }
        }
    }
}

TEST_F(DemoServerTest, KeepsLoggingAfterTheLogIsEmptied)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(request(m_port, "/api/v1/health"));
    QFile log(m_data.file(QStringLiteral("logs/server.log")));
    // Empties the file from outside while the server is running, as someone clearing the log would
    // do.
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    log.close();
    ASSERT_TRUE(request(m_port, "/api/v1/meta/update"));

    const QList<QJsonObject> lines = logLines();
    // Only the later request may be there. A writer that kept its old offset would leave a gap of
    // zero bytes before the line, and it would not parse as JSON.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("req")).toObject().value(QStringLiteral("url")).toString(),
              QStringLiteral("/api/v1/meta/update"));
}

// With no port given, the faults decide what is used: without faults it is the port the blocker
// holds, with faults it is the fixture's free one.
struct StartFailure {
    const char* name;
    std::optional<QString> port; // none: the port a blocker holds
    QByteArray faults;
    int status;
    const char* stderrText;
};

// The values 0 and 65536 lie just outside the range on either side. The sign, the blank and the
// 23-digit number are forms that a lenient number parser might accept or let overflow.
const StartFailure kStartFailures[] = {
    {"port taken", std::nullopt, {}, 1, "already in use"},
    {"PORT not a number", QStringLiteral("http"), {}, 1, "PORT must be a whole number from 1 to 65535"},
    {"PORT zero", QStringLiteral("0"), {}, 1, "PORT must be"},
    {"PORT too large", QStringLiteral("65536"), {}, 1, "PORT must be"},
    {"PORT signed", QStringLiteral("+8080"), {}, 1, "PORT must be"},
    {"PORT with blank", QStringLiteral(" 8080"), {}, 1, "PORT must be"},
    {"PORT huge", QStringLiteral("99999999999999999999999"), {}, 1, "PORT must be"},
    {"exitAtStart fault", {}, R"({"exitAtStart": 3})", 3, "exitAtStart"},
};

// Takes its process handling from the server fixture and its case from the parameter, so each row
// runs as a test with its own folder and port.
class DemoServerStartFailure : public DemoServerTest, public testing::WithParamInterface<StartFailure> {};

TEST_P(DemoServerStartFailure, ExitsWithAClearLine)
{
    const StartFailure& c = GetParam();
    SCOPED_TRACE(c.name);
    QTcpServer blocker;
    // Port 0 lets the system choose a free one. The blocker holds it until the test ends, so it is
    // still taken when the server tries to bind.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    if (!c.faults.isEmpty())
        m_data.write(QStringLiteral("demo-server/faults.json"), c.faults);
    // For example, "PORT zero" passes "0" as it stands, "port taken" passes the blocker's number,
    // and the exitAtStart case gets a free port so that the fault alone can end the server.
    const QString port = c.port ? *c.port : QString::number(c.faults.isEmpty() ? blocker.serverPort() : m_port);
    // Uses launch() because start() would wait for a start-up line that must not appear here.
    ASSERT_NO_FATAL_FAILURE(launch({{QStringLiteral("PORT"), port}}));
    EXPECT_EQ(exitStatus(), c.status);
    const QByteArray errorOutput = m_server.readAllStandardError();
    EXPECT_TRUE(errorOutput.contains(c.stderrText)) << errorOutput.constData();
    // The fixed prefix must come first on standard error, and standard output must stay empty, so
    // nothing can mistake the failure for a start.
    EXPECT_TRUE(errorOutput.startsWith("Vandril server: ")) << errorOutput.constData();
    EXPECT_TRUE(m_server.readAllStandardOutput().isEmpty());
}

// Runs show up by index, from 0 to 7 in the order of the table; the name traced in the test tells
// which row failed.
INSTANTIATE_TEST_SUITE_P(Cases, DemoServerStartFailure, testing::ValuesIn(kStartFailures));

TEST_F(DemoServerTest, DefaultsToPort8080AndTheWorkingDirectory)
{
    // Only meaningful when nothing else on this machine holds 8080.
    QTcpServer probe;
    // Tries to take the port itself, and skips the test when that fails, since the result would
    // then depend on the other program.
    if (!probe.listen(QHostAddress::LocalHost, 8080))
        GTEST_SKIP() << "port 8080 is in use";
    // Has to be released before the start, or the probe itself would block the server.
    probe.close();
    // start() builds the expected start-up line from this member, so it must match the server's
    // default.
    m_port = 8080;
    // The null strings remove both variables from the environment, which is what makes the server
    // use its defaults.
    ASSERT_NO_FATAL_FAILURE(start({{QStringLiteral("PORT"), QString()}, {QStringLiteral("DATA_DIR"), QString()}}));
    ASSERT_TRUE(request(m_port, "/api/v1/health"));
    EXPECT_TRUE(QFileInfo::exists(m_data.file(QStringLiteral("logs/server.log"))));
}

TEST_F(DemoServerTest, SigtermEndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(request(m_port, "/api/v1/health"));
    m_server.terminate();
    // Status 0 means that the server handled the signal and ended by itself; dying from it would
    // give -1 here.
    EXPECT_EQ(exitStatus(), 0);
    const QList<QJsonObject> lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    // The stop line must be the last, written after the request was logged.
    EXPECT_EQ(lines.last().value(QStringLiteral("msg")).toString(), QStringLiteral("server stopped"));
}

TEST_F(DemoServerTest, FaultSwitchesChangeBehaviour)
{
    ASSERT_NO_FATAL_FAILURE(start());

    // Written while the server runs, so the faults take effect without a restart.
    m_data.write(QStringLiteral("demo-server/faults.json"), R"({"healthStatus": 418})");
    auto health = request(m_port, "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 418);

    // Replaces the whole file, so the earlier health status is gone and the answer is 200 again,
    // only later.
    m_data.write(QStringLiteral("demo-server/faults.json"), R"({"delayMs": 400})");
    QElapsedTimer clock;
    clock.start();
    health = request(m_port, "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // The clock starts before connecting, so the time measured can only be longer than the delay
    // itself.
    EXPECT_GE(clock.elapsed(), 400);
}

TEST_F(DemoServerTest, CrashFaultAbortsTheServer)
{
    // Must be in place before the start, since the 300 ms are meant to run without any request
    // being sent.
    m_data.write(QStringLiteral("demo-server/faults.json"), R"({"crashAfterMs": 300})");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(m_server.waitForFinished(10'000));
    // Qt reports CrashExit for a process ended by a signal, which sets this apart from an exit
    // with an error code.
    EXPECT_EQ(m_server.exitStatus(), QProcess::CrashExit);
    const QList<QJsonObject> lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    // The fatal line has to reach the file before the process dies, or the log would not show the
    // crash.
    EXPECT_EQ(lines.last().value(QStringLiteral("level")).toInt(), 60);
}

TEST(DemoServerPackage, CarriesAnIntegerBuildNumber)
{
    QFile file(QStringLiteral(VANDRIL_DEMO_SERVER_PACKAGE_JSON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonValue build = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("buildNumber"));
    ASSERT_TRUE(build.isDouble());
    // toInteger() gives 0 for a number with a fraction, so 1.5 is compared with 0 and fails. A
    // number in quotes has already failed the check above.
    EXPECT_EQ(build.toDouble(), static_cast<double>(build.toInteger()));
    EXPECT_GE(build.toInteger(), 1);
}

} // namespace
} // namespace vandril::test
