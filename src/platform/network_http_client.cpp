#include "platform/network_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <limits>

namespace vandril::platform {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Network and proxy errors (codes 1 to 199) are failures of the transfer
// itself: refused, timed out, cut off mid-body. A reply that had its headers
// and then stalled is no answer either. The higher codes describe an HTTP
// answer that did arrive.
bool transferFailed(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

struct NetworkHttpClient::Private {
    // Each request holds a share of the manager, so destroying the client
    // mid-request lets the request finish instead of leaving its caller
    // suspended on a reply that was deleted without finishing. deleteLater:
    // the last share may go inside a reply's own finished() signal.
    std::shared_ptr<QNetworkAccessManager> manager{new QNetworkAccessManager, DeleteLater()};
};

NetworkHttpClient::NetworkHttpClient() : d(std::make_unique<Private>()) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<std::optional<HttpResponse>> NetworkHttpClient::get(QUrl url, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<QNetworkAccessManager> manager = d->manager;

    QNetworkRequest request(url);
    // A transfer time-out of 0 would mean none at all.
    request.setTransferTimeout(static_cast<int>(std::clamp<qint64>(timeout.count(), 1, std::numeric_limits<int>::max())));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect is an answer of the server we asked; following it would
    // probe some other server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    // Stops the transfer as soon as the body is known to be too long, by its
    // announced length or by what has arrived, so it never fills memory.
    auto tooLong = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooLong](qint64 received, qint64 total) {
        if (!*tooLong && (received > kMaxHttpBodyBytes || total > kMaxHttpBodyBytes)) {
            *tooLong = true;
            raw->abort();
        }
    });
    co_await reply.get();

    // From here on only locals: the client may be gone.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*tooLong || !status.isValid() || transferFailed(reply->error()))
        co_return std::nullopt;
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

} // namespace vandril::platform
