#pragma once

#include "windowlink/window_message.h"

#include <QObject>

#include <functional>

class QLocalSocket;

namespace vandril::windowlink {

// One end of the channel between the tray process and the window process,
// over a connected socket this side owns. Reads frames as they arrive;
// a frame that is malformed, of an unknown type, from the wrong side or out
// of order is dropped, the first few of them logged through `log`. A peer
// that keeps sending such frames, or one frame over the limit or of another
// format version, is not one this side can talk to: the link closes
// (broken(), then disconnected()), so a broken peer costs a bounded amount of
// work and log. A ping is answered here, whatever the other side is doing.
class WindowLink final : public QObject {
    Q_OBJECT
public:
    // Dropped frames a peer may send before the link gives up on it.
    static constexpr int kMaxDroppedFrames = 8;
    // Of those, how many get a log line of their own.
    static constexpr int kLoggedDrops = 3;

    // Takes `socketDescriptor` (one end of a socket pair). `from`: who
    // speaks at the other end.
    WindowLink(qintptr socketDescriptor, Sender from, std::function<void(const QString&)> log,
               QObject* parent = nullptr);
    ~WindowLink() override;
    Q_DISABLE_COPY_MOVE(WindowLink)

    [[nodiscard]] bool isOpen() const;
    // Sends at once when the socket can take it; false once it is closed.
    bool send(const Message& message);
    // Writes out what is still buffered (before the process ends).
    void flush();
    // The format version the peer speaks, when it is not ours.
    [[nodiscard]] const QString& peerVersion() const { return m_reader.peerVersion(); }

Q_SIGNALS:
    void received(const vandril::windowlink::Message& message);
    // The link closed itself: the peer sent what cannot be read (`why`).
    void broken(const QString& why);
    // The other end went away, or the link closed.
    void disconnected();

private:
    void onReadyRead();
    void drop(const QString& why);
    void cut(const QString& why);

    QLocalSocket* m_socket = nullptr;
    FrameReader m_reader;
    Conversation m_conversation;
    std::function<void(const QString&)> m_log;
    bool m_gone = false;
    int m_dropped = 0;
};

} // namespace vandril::windowlink
