#pragma once

#include "platform/http_client.h"

#include <memory>

namespace vandril::platform {

// Requests to any server, through Qt's network stack (proxies, name lookup,
// TLS). Loading that stack costs a short-lived process more than its whole
// work; on loopback, LoopbackHttpClient does.
class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;
    QCoro::Task<std::optional<HttpResponse>> get(QUrl url, std::chrono::milliseconds timeout) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vandril::platform
