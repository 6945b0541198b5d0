/*
 * Serves a few fixed pages and JSON replies over HTTP on the loopback address, for trying out a
 * client. An accepted socket becomes an HttpConnection, whose requests pass through handle(), an
 * optional delay and answer(). There route() picks the response, which is sent and then logged.
 * Files in the data folder can change the delay, the health status and the update reply while the
 * server runs. route() only decides: it returns the response together with the error details, if
 * any, that the log line should carry.
 */
#include "demo_server.h"

#include "json_log.h"
#include "settings.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace vandril::demo {

namespace {

// Paths are compared exactly, so "/about/" is not "/about". A new path also belongs in the known
// list in route(), or other methods on it will not get a 405.
const QByteArray healthPath = "/api/v1/health";
const QByteArray updatePath = "/api/v1/meta/update";
const QByteArray pagePath = "/";
const QByteArray samplePath = "/download/sample.txt";
const QByteArray aboutPath = "/about";

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HttpResponse jsonResponse(int status, const QJsonObject& object)
{
    // The replies can differ from one request to the next, so no cache may answer in the server's
    // place.
    return {status, "application/json", jsonBody(object), {{"Cache-Control", "no-store"}}};
}

// Tested from the top down: 503 is an error, 404 a warning, 200 and 302 plain information.
Level levelForStatus(int status)
{
    if (status >= 500)
        return Level::Error;
    if (status >= 400)
        return Level::Warn;
    return Level::Info;
}

} // namespace

DemoServer::DemoServer(ServerConfig config, JsonLog& log, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(log)
{
    // Uptime counts from construction, not from a successful listen().
    m_uptime.start();
    connect(&m_server, &QTcpServer::newConnection, this, &DemoServer::accept);
}

// Returns an empty string on success and the socket's error text otherwise. Port 0 lets the system
// choose a free port, which page() then reads back from the socket.
QString DemoServer::listen(quint16 port)
{
    if (m_server.listen(QHostAddress::LocalHost, port))
        return {};
    return m_server.errorString();
}

bool DemoServer::addressInUse() const
{
    // Tells something only after a failed listen(), letting the caller treat a taken port
    // differently from other failures.
    return m_server.serverError() == QAbstractSocket::AddressInUseError;
}

QString DemoServer::faultsPath() const
{
    return QDir(m_config.dataDir).filePath(QStringLiteral("demo-server/faults.json"));
}

void DemoServer::accept()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied
    // until it returns null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::requestReceived, this,
                [this, connection](const HttpRequest& request) { handle(connection, request); });
    }
}

void DemoServer::handle(HttpConnection* connection, const HttpRequest& request)
{
    // Started before the faults are read and copied into the delayed call, so the logged
    // responseTime includes the delay: with delayMs at 500 it comes to roughly 500 or more.
    QElapsedTimer clock;
    clock.start();
    // Numbered on arrival. A delayed request is logged later, so the ids in the log need not be in
    // ascending order.
    const qint64 requestId = ++m_requestCount;
    // Read per request so a test or a developer can change the behaviour of
    // a running server.
    const Faults faults = readFaults(faultsPath()).faults;
    // Zero and negative delays are answered directly, before handle() returns.
    if (faults.delayMs <= 0) {
        answer(connection, request, faults, requestId, clock);
        return;
    }
    // The connection as context: a client that gives up before the delay ends
    // takes the pending answer with it.
    QTimer::singleShot(faults.delayMs, connection, [this, connection, request, faults, requestId, clock] {
        // Works on copies, since handle() returned long ago. The faults are those read on arrival;
        // editing the file during the delay affects only later requests.
        answer(connection, request, faults, requestId, clock);
    });
}

void DemoServer::answer(HttpConnection* connection, const HttpRequest& request, const Faults& faults,
                        qint64 requestId, const QElapsedTimer& clock)
{
    const Outcome outcome = route(request, faults);
    connection->respond(outcome.response);

    const int status = outcome.response.status;
    // Built after respond(), so responseTime covers routing and handing over the reply. The id
    // becomes a double because JSON numbers are doubles here, exact for whole numbers up to 2^53.
    QList<JsonLog::Field> fields{
        {QStringLiteral("reqId"), static_cast<double>(requestId)},
        {QStringLiteral("req"), QJsonObject{
             {QStringLiteral("method"), QString::fromLatin1(request.method)},
             {QStringLiteral("url"), QString::fromUtf8(request.target)},
             {QStringLiteral("remoteAddress"), connection->peerAddress().toString()},
             {QStringLiteral("remotePort"), connection->peerPort()},
         }},
        {QStringLiteral("res"), QJsonObject{{QStringLiteral("statusCode"), status}}},
        {QStringLiteral("responseTime"), static_cast<double>(clock.elapsed())},
    };
    // A plain 404 or 405 has no error type: it is logged as a warning, but without an err field.
    if (!outcome.errorType.isEmpty()) {
        // An empty method means that parsing failed before the request line was understood, so
        // there is no route to name.
        const QString where = request.method.isEmpty()
            ? QStringLiteral("HttpConnection (request parsing)")
            : QStringLiteral("DemoServer::route (%1 %2)").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path()));
        fields.append(JsonLog::Field(QStringLiteral("err"), JsonLog::error(outcome.errorType, outcome.errorMessage, where)));
    }
    m_log.write(levelForStatus(status), status >= 500 ? QStringLiteral("request errored") : QStringLiteral("request completed"), fields);
}

DemoServer::Outcome DemoServer::route(const HttpRequest& request, const Faults& faults) const
{
    // Comes first because a request that failed to parse may have no usable method or path.
    if (request.errorStatus != 0) {
        return {jsonResponse(request.errorStatus, {{QStringLiteral("error"), request.errorText}}),
                QStringLiteral("RequestError"), request.errorText};
    }

    const QByteArray path = request.path();
    const bool known = path == healthPath || path == updatePath || path == pagePath || path == samplePath
        || path == aboutPath;
    // Only known paths get a 405; a POST to an unknown path falls through to the 404 at the end.
    // HEAD is routed just like GET.
    if (known && request.method != "GET" && request.method != "HEAD") {
        HttpResponse response = jsonResponse(405, {{QStringLiteral("error"), QStringLiteral("Method not allowed")}});
        // HTTP requires a 405 to list the methods that are allowed.
        response.headers.append(HttpHeader("Allow", "GET, HEAD"));
        return {response, {}, {}};
    }

    if (path == healthPath) {
        // Without the fault the status is 200. With healthStatus at 404 the body says "unhealthy"
        // and no error is attached; at 503 it says the same, and the log also gets a FaultError.
        const int status = faults.healthStatus.value_or(200);
        const QJsonObject body{
            {QStringLiteral("status"), status < 400 ? QStringLiteral("ok") : QStringLiteral("unhealthy")},
            {QStringLiteral("uptimeMs"), static_cast<double>(m_uptime.elapsed())},
            {QStringLiteral("env"), m_config.nodeEnv},
            {QStringLiteral("buildNumber"), m_config.buildNumber},
        };
        if (status >= 500)
            return {jsonResponse(status, body), QStringLiteral("FaultError"),
                    QStringLiteral("health status %1 set by the healthStatus fault").arg(status)};
        return {jsonResponse(status, body), {}, {}};
    }

    if (path == updatePath) {
        const QDir data(m_config.dataDir);
        // The status comes from the reply itself, so an update.json that sets 500 or more is
        // logged as a fault, while lower ones pass as ordinary answers.
        const Reply reply = updateReply(data.filePath(QStringLiteral("demo-server/update.json")),
                                        data.filePath(QStringLiteral("updates/apply.json")));
        const HttpResponse response{reply.status, "application/json", reply.body, {{"Cache-Control", "no-store"}}};
        if (reply.status >= 500)
            return {response, QStringLiteral("FaultError"),
                    QStringLiteral("update reply status %1 set by update.json").arg(reply.status)};
        return {response, {}, {}};
    }

    if (path == pagePath)
        return {HttpResponse{200, "text/html; charset=utf-8", page(), {}}, {}, {}};

    if (path == aboutPath)
        return {HttpResponse{200, "text/html; charset=utf-8", aboutPage(request), {}}, {}, {}};

    if (path == samplePath) {
        // The attachment header makes a browser save the text under this name instead of
        // displaying it.
        return {HttpResponse{200, "text/plain; charset=utf-8",
                             "A sample file from the Vandril server.\n",
                             {{"Content-Disposition", "attachment; filename=\"sample.txt\""}}},
                {}, {}};
    }

    // The path goes into a JSON value, so QJsonDocument escapes whatever the client sent.
    return {jsonResponse(404, {{QStringLiteral("error"), QStringLiteral("Not found")},
                               {QStringLiteral("path"), QString::fromUtf8(path)}}),
            {}, {}};
}

QByteArray DemoServer::page() const
{
    // A link and a form that stay on the server, then links for each way a
    // page can leave the web view: another origin
    // (the same server under its other loopback name counts), mail, a new
    // window and a download.
    const QByteArray port = QByteArray::number(m_server.serverPort());
    // The port is inserted unescaped, which is fine for digits only. The ids give scripts a fixed
    // handle on each link and form field, so renaming one breaks whatever looks it up.
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>Vandril</title>\n"
           "<style>body{font-family:system-ui,sans-serif;margin:3em;line-height:1.6}</style>\n"
           "</head>\n"
           "<body>\n"
           "<h1>Vandril</h1>\n"
           "<p>The Vandril server is running on port " + port + ".</p>\n"
           "<ul>\n"
           "<li><a id=\"about\" href=\"/about\">About this server</a></li>\n"
           "<li><a id=\"health\" href=\"/api/v1/health\">Health check</a></li>\n"
           "<li><a id=\"update\" href=\"/api/v1/meta/update\">Update settings</a></li>\n"
           "<li><a id=\"other-origin\" href=\"http://localhost:" + port + "/\">This page under localhost</a></li>\n"
           "<li><a id=\"external\" href=\"https://example.com/\">Project website</a></li>\n"
           "<li><a id=\"mail\" href=\"mailto:support@example.com\">Write to support</a></li>\n"
           "<li><a id=\"new-window\" href=\"/api/v1/health\" target=\"_blank\">Health check in a new window</a></li>\n"
           "<li><a id=\"download\" href=\"/download/sample.txt\" download>Download a sample file</a></li>\n"
           "</ul>\n"
           "<form id=\"search\" action=\"/about\" method=\"get\">\n"
           "<input id=\"query\" name=\"q\" value=\"logs\"> <button id=\"submit\" type=\"submit\">Search</button>\n"
           "</form>\n"
           "</body>\n"
           "</html>\n";
}

QByteArray DemoServer::aboutPage(const HttpRequest& request) const
{
    // The query comes back as text, never as markup.
    const QUrlQuery query(QUrl::fromEncoded(request.target));
    // Decoding has to come before escaping: q=%3Cb%3E becomes <b> and then &lt;b&gt;. The other
    // way round, the escaping would find no angle brackets to replace. Without a q parameter the
    // paragraph is simply empty.
    const QByteArray searched = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toHtmlEscaped().toUtf8();
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head><meta charset=\"utf-8\"><title>About Vandril</title></head>\n"
           "<body style=\"font-family:system-ui,sans-serif;margin:3em\">\n"
           "<h1>About Vandril</h1>\n"
           "<p id=\"searched\">" + searched + "</p>\n"
           "<p><a id=\"home\" href=\"/\">Back to the start page</a></p>\n"
           "</body>\n"
           "</html>\n";
}

} // namespace vandril::demo
