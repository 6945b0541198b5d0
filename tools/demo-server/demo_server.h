#pragma once

#include "http_connection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace vandril::demo {

class JsonLog;
struct Faults;

struct ServerConfig {
    QString dataDir;
    QString nodeEnv;
    int buildNumber = 0;
};

// Answers the endpoints the companion relies on plus a small web page, and
// logs one line per request.
class DemoServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DemoServer)

public:
    DemoServer(ServerConfig config, JsonLog& log, QObject* parent = nullptr);

    // Listens on the loopback interface only; the error text is empty on success.
    [[nodiscard]] QString listen(quint16 port);
    [[nodiscard]] bool addressInUse() const;
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    [[nodiscard]] QString faultsPath() const;

private:
    struct Outcome {
        HttpResponse response;
        // Set for answers that count as errors of the server or the request.
        QString errorType;
        QString errorMessage;
    };

    void accept();
    void handle(HttpConnection* connection, const HttpRequest& request);
    void answer(HttpConnection* connection, const HttpRequest& request, const Faults& faults,
                qint64 requestId, const QElapsedTimer& clock);
    [[nodiscard]] Outcome route(const HttpRequest& request, const Faults& faults) const;
    [[nodiscard]] QByteArray page() const;
    [[nodiscard]] QByteArray aboutPage(const HttpRequest& request) const;

    ServerConfig m_config;
    JsonLog& m_log;
    QTcpServer m_server;
    QElapsedTimer m_uptime;
    qint64 m_requestCount = 0;
};

} // namespace vandril::demo
