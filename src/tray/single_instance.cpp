#include "tray/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace vandril::app {

namespace {

constexpr QByteArrayView kShowRequest{"show\n"};
constexpr qsizetype kMaxRequestSize = 64;

} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/vandril-companion.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/vandril-companion.socket");
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds answerTimeout)
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: only a holder whose process is gone makes the
    // lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Claim::primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A runtime folder we cannot write to: running is better than
        // refusing to start over a lock nobody can hold.
        qWarning("vandril-companion: cannot create %s; not checking for another instance",
                 qPrintable(lockPath()));
        m_lock.reset();
        return Claim::primary;
    }
    m_lock.reset();

    // The holder may be between taking the lock and listening: try again
    // until it answers or the time is up.
    const QDeadlineTimer deadline(answerTimeout);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            socket.write(kShowRequest.data(), kShowRequest.size());
            if (socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
                socket.disconnectFromServer();
                return Claim::forwarded;
            }
        }
        if (deadline.hasExpired())
            return Claim::unanswered;
        QThread::msleep(50);
    }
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
