#pragma once

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vandril::platform {

// Every answer we expect is a few kilobytes; a longer body is not read.
inline constexpr qint64 kMaxHttpBodyBytes = 1024 * 1024;

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// Plain GET requests that never answer from a cache. nullopt means no HTTP
// response arrived at all (refused, timed out, no such host) or its body was
// longer than kMaxHttpBodyBytes; any other answer, error statuses included,
// is a response.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<std::optional<HttpResponse>> get(QUrl url, std::chrono::milliseconds timeout) = 0;
};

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
