#include "tray/single_instance.h"

#include "platform/clock.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

namespace vandril::app {

namespace {

constexpr QByteArrayView kShowRequest{"show\n"};
constexpr qsizetype kMaxRequestSize = 64;
constexpr std::chrono::milliseconds kAskAgainAfter{50};

// One try at handing the show request to the instance listening at `path`.
// Never waits: a local connection is made or refused at once, and a full
// queue of waiting connections (many starts at once) counts as no answer yet.
bool askToShow(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.state() != QLocalSocket::ConnectedState) {
        socket.abort();
        return false;
    }
    socket.write(kShowRequest.data(), kShowRequest.size());
    // A few bytes into an empty socket: all of them go now, or none count.
    const bool sent = socket.flush() && socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
    , m_clock(clock)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/vandril-companion.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/vandril-companion.socket");
}

QCoro::Task<SingleInstance::Claim> SingleInstance::claim(std::chrono::milliseconds answerTimeout)
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: only a holder whose process is gone makes the
    // lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        co_return Claim::primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // Running unguarded would let whoever spoils the folder start as
        // many trays as they like, each reconciling the service.
        m_lock.reset();
        co_return Claim::unavailable;
    }
    m_lock.reset();

    // The holder may be between taking the lock and listening: try again
    // until it answers or the time is up.
    const QPointer<SingleInstance> self(this);
    const platform::Clock::TimePoint deadline = m_clock.now() + answerTimeout;
    while (!askToShow(socketPath())) {
        if (m_clock.now() >= deadline)
            co_return Claim::unanswered;
        co_await m_clock.pauseUnlessGone(kAskAgainAfter, this);
        if (!self)
            co_return Claim::unanswered;
    }
    co_return Claim::forwarded;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file here is one a crashed run left.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning("vandril-companion: cannot listen on %s: %s", qPrintable(socketPath()),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket = QPointer<QLocalSocket>(socket)] {
            if (!socket)
                return;
            if (!socket->canReadLine()) {
                // Nothing more than a short request is ever expected.
                if (socket->bytesAvailable() > kMaxRequestSize)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(kMaxRequestSize);
            socket->disconnectFromServer();
            if (request == kShowRequest)
                Q_EMIT activationRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

} // namespace vandril::app
