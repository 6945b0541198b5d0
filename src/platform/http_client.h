#pragma once

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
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


} // namespace vandril::platform
