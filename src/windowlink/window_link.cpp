/*
 * Turns the bytes of a local socket into checked messages, and messages into frames. What arrives
 * goes through the frame reader, then through the order check, and is emitted as received() unless
 * it is a ping, which gets its pong here. Messages sent and messages received advance the same
 * conversation record, so an answer is judged by what this side has already said. Once m_gone is
 * set, nothing more is read or sent.
 */
#include "windowlink/window_link.h"

#include <QLocalSocket>
#include <QPointer>

namespace vandril::windowlink {

WindowLink::WindowLink(qintptr socketDescriptor, Sender from, std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
    , m_reader(from)
    , m_log(std::move(log))
{
    connect(m_socket, &QLocalSocket::readyRead, this, &WindowLink::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        // cut() sets the flag before it aborts the socket, so the socket's own report ends here
        // and disconnected() goes out once.
        if (std::exchange(m_gone, true))
            return;
        Q_EMIT disconnected();
    });
    if (!m_socket->setSocketDescriptor(socketDescriptor)) {
        // No signal tells of this failure, as nobody can be connected during construction;
        // isOpen() answers false instead.
        m_gone = true;
        if (m_log)
            m_log(QStringLiteral("cannot use the window channel: %1").arg(m_socket->errorString()));
    }
}

WindowLink::~WindowLink()
{
    // Signals from the socket's own teardown must not reach a half-gone link.
    m_socket->disconnect(this);
}

bool WindowLink::isOpen() const
{
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

bool WindowLink::send(const Message& message)
{
    if (!isOpen())
        return false;
    // Sending counts too: a first-run sheet sent here is what later lets gotIt in.
    m_conversation = after(m_conversation, message.type);
    return m_socket->write(encode(message)) >= 0;
}

void WindowLink::flush()
{
    if (isOpen())
        m_socket->waitForBytesWritten(1000);
}

void WindowLink::onReadyRead()
{
    // The pointer may go while a handler of received() runs.
    const QPointer<WindowLink> self(this);
    while (self && !m_gone && m_socket->bytesAvailable() > 0) {
        m_reader.append(m_socket->read(64 * 1024));
        while (self && !m_gone) {
            std::optional<std::variant<Message, QString>> next = m_reader.next();
            if (!next)
                break;
            if (const auto* why = std::get_if<QString>(&*next)) {
                drop(*why);
                continue;
            }
            const Message message = std::get<Message>(*next);
            if (!inOrder(m_conversation, message.type)) {
                drop(QStringLiteral("\"%1\" out of order").arg(typeName(message.type)));
                continue;
            }
            m_conversation = after(m_conversation, message.type);
            if (message.type == MessageType::ping) {
                send(messageOf(MessageType::pong));
                continue;
            }
            Q_EMIT received(message);
        }
    }
}

void WindowLink::drop(const QString& why)
{
    if (!m_reader.unreadable().isEmpty()) {
        cut(m_reader.unreadable());
        return;
    }
    ++m_dropped;
    if (m_dropped <= kLoggedDrops && m_log)
        m_log(QStringLiteral("window channel: dropped %1").arg(why));
    // With the limits at 8 and 3, drops one to three are logged, four to seven pass silently and
    // the eighth closes the link.
    if (m_dropped >= kMaxDroppedFrames)
        cut(QStringLiteral("%1 frames that cannot be read").arg(m_dropped));
}

void WindowLink::cut(const QString& why)
{
    if (std::exchange(m_gone, true))
        return;
    if (m_log)
        m_log(QStringLiteral("window channel: closed after %1").arg(why));
    m_socket->abort();
    // Whoever hears it may drop the link at once.
    const QPointer<WindowLink> self(this);
    Q_EMIT broken(why);
    if (self)
        Q_EMIT disconnected();
}

} // namespace vandril::windowlink
