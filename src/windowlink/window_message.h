#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <variant>

namespace vandril::windowlink {

// The messages between the tray process and the web-window process, one
// frame each: a 4-byte big-endian length, then a JSON object holding the
// format version "v" and the message "type". The tray process owns the
// service state and the preferences; the window process only shows them and
// reports what the user does.
// Version 2 added the liveness check (ping, answered by pong).
inline constexpr int kVersion = 2;
// Far above any real message: a longer frame is skipped unread, so a broken
// or hostile peer cannot make the other side hold more than this.
inline constexpr std::uint32_t kMaxFrameBytes = 64 * 1024;

enum class MessageType {
    // Tray to window.
    state,        // what the window shows: server address, running, working, tray shown, zoom
    present,      // show the window, or bring it forward
    firstRunSheet, // greet with the first-run sheet; `serverReady` from the health wait
    close,        // close, asking the page first (the app is quitting)
    ping,         // answer with pong: the window's event loop still runs
    // Window to tray.
    hello,        // the window process is up
    openInBrowser,
    gotIt,
    viewLogs,
    startService,
    setZoom,      // `zoomKey` set to `zoom`, or removed when `zoom` is absent
    closed,       // the window closed; the process ends next
    closeRefused, // the page kept the window open
    pong,         // the answer to ping, sent by the link itself
};

enum class Sender { tray, window };

[[nodiscard]] Sender senderOf(MessageType type);

struct ShownState {
    QUrl serverURL;
    bool running = false;
    bool working = false;
    bool trayShown = true;
    // The stored zoom of the server shown, keyed by preference key.
    QString zoomKey;
    std::optional<double> zoom;

    friend bool operator==(const ShownState&, const ShownState&) = default;
};

struct Message {
    MessageType type = MessageType::hello;
    ShownState state;          // state
    bool serverReady = false;  // firstRunSheet
    QString zoomKey;           // setZoom
    std::optional<double> zoom; // setZoom

    friend bool operator==(const Message&, const Message&) = default;
};

// A message of `type` with nothing else set.
[[nodiscard]] inline Message messageOf(MessageType type)
{
    Message message;
    message.type = type;
    return message;
}

// One whole frame for `message`.
[[nodiscard]] QByteArray encode(const Message& message);

// The JSON body of one frame, checked against what `from` may send: the
// message, or why it is dropped.
[[nodiscard]] std::variant<Message, QString> decodeBody(QByteArrayView body, Sender from);

// The format version a frame's JSON body claims when it is not ours ("v"
// other than kVersion); nullopt for our own version, or a body without one.
[[nodiscard]] std::optional<QString> otherVersion(QByteArrayView body);

// Splits a byte stream into frames. Never holds more than one frame's worth
// of bytes: an oversized frame is reported once and its bytes are skipped as
// they arrive, so the frames after it are read as usual.
class FrameReader {
public:
    explicit FrameReader(Sender from) : m_from(from) {}

    void append(QByteArrayView bytes);
    // The next message, why the next frame was dropped, or nothing until
    // more bytes arrive.
    [[nodiscard]] std::optional<std::variant<Message, QString>> next();
    // Bytes held that do not make a whole frame yet.
    [[nodiscard]] qsizetype pending() const { return m_buffer.size(); }
    // Why nothing more from this stream can be trusted, once a frame said so:
    // one over the limit (no message comes near it, so the peer is not ours
    // or the stream lost its place) or one of another format version.
    [[nodiscard]] const QString& unreadable() const { return m_unreadable; }
    // The format version the peer claimed in a frame of another version.
    [[nodiscard]] const QString& peerVersion() const { return m_peerVersion; }

private:
    Sender m_from;
    QString m_unreadable;
    QString m_peerVersion;
    QByteArray m_buffer;
    qsizetype m_read = 0;
    std::uint64_t m_skipping = 0;
};

// Whether a message arriving now keeps to the conversation: the window must
// say hello before anything else; the window shows nothing before the first
// state; the sheet's answers only while a sheet is up.
struct Conversation {
    bool greeted = false;   // tray side: hello seen
    bool hasState = false;  // window side: a state seen
    bool sheetShown = false;
};

[[nodiscard]] bool inOrder(const Conversation& conversation, MessageType type);
// The conversation after `type` was accepted.
[[nodiscard]] Conversation after(Conversation conversation, MessageType type);

[[nodiscard]] QString typeName(MessageType type);

} // namespace vandril::windowlink
