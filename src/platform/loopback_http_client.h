#pragma once

#include "platform/http_client.h"

namespace vandril::platform {

// GET requests to a server on this machine (http://127.x.x.x or [::1], by
// address), on a plain socket: no proxy, no name lookup, no network stack to
// load, so a short-lived command stays small and quick. Any other URL is no
// answer.
class LoopbackHttpClient final : public HttpClient {
public:
    QCoro::Task<std::optional<HttpResponse>> get(QUrl url, std::chrono::milliseconds timeout) override;
};

} // namespace vandril::platform
