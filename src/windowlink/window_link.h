#pragma once

#include "windowlink/window_message.h"

#include <QObject>

#include <functional>

class QLocalSocket;

namespace vandril::windowlink {

// One end of the channel between the tray process and the window process,
// over a connected socket this side owns. Reads frames as they arrive;
// a frame that is malformed, too long, of an unknown type, from the wrong
// side or out of order is logged through `log` and dropped.
class WindowLink final : public QObject {
    Q_OBJECT
public:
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

Q_SIGNALS:
    void received(const vandril::windowlink::Message& message);
    // The other end went away.
    void disconnected();

private:
    void onReadyRead();

    QLocalSocket* m_socket = nullptr;
    FrameReader m_reader;
    Conversation m_conversation;
    std::function<void(const QString&)> m_log;
    bool m_gone = false;
};

} // namespace vandril::windowlink
