/*
 * Performs one GET over a non-blocking loopback socket, as a coroutine that suspends when the
 * socket would block. The URL is first checked and turned into a socket address; get() then
 * connects, sends the request and hands everything received to readHttpAnswer until that reports
 * complete or failed. The waits share one absolute deadline, so time spent connecting is taken
 * from what is left for reading. They rest on a notifier and a timer, which need a running Qt
 * event loop in the calling thread.
 */
#include "platform/loopback_http_client.h"

#include "platform/files.h"
#include "platform/http_answer.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vandril::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct LoopbackAddress {
    // Large enough for either address family; size tells connect() how much of it counts.
    sockaddr_storage storage{};
    socklen_t size = 0;
};

std::optional<LoopbackAddress> loopbackAddressOf(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return std::nullopt;
    const QByteArray host = url.host().toLatin1();
    const int port = url.port(80);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    LoopbackAddress address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        // 127.0.0.0/8 is this machine's alone.
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127)
            return std::nullopt;
        v4->sin_family = AF_INET;
        v4->sin_port = htons(quint16(port));
        address.size = sizeof(sockaddr_in);
        return address;
    }
    if (::inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1 && IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(quint16(port));
        address.size = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

QByteArray requestFor(const QUrl& url)
{
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // The port is part of Host whenever the URL names one.
    const QByteArray authority = url.toEncoded(QUrl::RemoveScheme | QUrl::RemovePath | QUrl::RemoveQuery
                                               | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                     .mid(2);
    // "Connection: close" asks the server to hang up after its answer, which ends a body sent
    // without a length or chunks.
    return "GET " + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\nHost: " + authority
        + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

// Says once whether the descriptor became ready before the deadline.
class Readiness final : public QObject {
    Q_OBJECT
public:
    Readiness(int fd, QSocketNotifier::Type type, Clock::time_point deadline) : m_notifier(fd, type)
    {
        // Rounded up so the timer is not set short of the deadline: 0.4 ms left becomes 1 ms, not
        // 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { finish(true); });
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        m_timer.setSingleShot(true);
        // Checked by the caller before it waits.
        m_timer.start(std::max(left, std::chrono::milliseconds(0)));
    }

Q_SIGNALS:
    void finished(bool ready);

private:
    void finish(bool ready)
    {
        // Both sources are stopped first, so only one of them reports. The signal goes last
        // because the coroutine waiting for it destroys this object once it resumes.
        m_notifier.setEnabled(false);
        m_timer.stop();
        Q_EMIT finished(ready);
    }

    QSocketNotifier m_notifier;
    QTimer m_timer;
};

QCoro::Task<bool> becomesReady(int fd, QSocketNotifier::Type type, Clock::time_point deadline)
{
    // A deadline already past counts as not ready, whatever state the descriptor is in.
    if (Clock::now() >= deadline)
        co_return false;
    Readiness readiness(fd, type, deadline);
    co_return co_await qCoro(&readiness, &Readiness::finished);
}

} // namespace

QCoro::Task<std::optional<HttpResponse>> LoopbackHttpClient::get(QUrl url, std::chrono::milliseconds timeout)
{
    // Nothing of the client is used past this point, so a request outlives it.
    const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(1));
    const std::optional<LoopbackAddress> address = loopbackAddressOf(url);
    if (!address)
        co_return std::nullopt;
    // Non-blocking, so that connect, send and recv return at once instead of holding up the event
    // loop; close-on-exec keeps the descriptor out of programs started meanwhile.
    const files::FileDescriptor socket(::socket(address->storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        co_return std::nullopt;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address->storage), address->size) != 0) {
        // EINPROGRESS is the usual result for a non-blocking connect, not a failure.
        if (errno != EINPROGRESS || !co_await becomesReady(socket.get(), QSocketNotifier::Write, deadline))
            co_return std::nullopt;
        // Becoming writable only says the attempt has ended; SO_ERROR holds whether it succeeded.
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            co_return std::nullopt;
    }

    const QByteArray request = requestFor(url);
    qsizetype sent = 0;
    while (sent < request.size()) {
        // send() may take only part of the request, so sent marks where the next call resumes.
        // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE, which
        // by default ends the process.
        const ssize_t written = ::send(socket.get(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!co_await becomesReady(socket.get(), QSocketNotifier::Write, deadline))
                co_return std::nullopt;
        } else {
            co_return std::nullopt;
        }
    }

    QByteArray received;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN) {
            if (!co_await becomesReady(socket.get(), QSocketNotifier::Read, deadline))
                co_return std::nullopt;
            continue;
        }
        // A reset after a whole answer still leaves that answer readable.
        const bool closed = count <= 0;
        if (count > 0)
            received.append(buffer, count);
        // Asked after each read, so a whole answer returns without waiting for the close. With
        // closed set the result is never incomplete, so the loop cannot go on reading after the
        // connection's end.
        HttpAnswerProgress progress = readHttpAnswer(received, closed);
        switch (progress.stage) {
        case HttpAnswerProgress::Stage::complete:
            co_return std::move(progress.response);
        case HttpAnswerProgress::Stage::failed:
            co_return std::nullopt;
        case HttpAnswerProgress::Stage::incomplete:
            break;
        }
    }
}

} // namespace vandril::platform

#include "loopback_http_client.moc"
