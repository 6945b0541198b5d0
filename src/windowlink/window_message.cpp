/*
 * Writes messages as length-prefixed JSON frames and reads them back from a byte stream. encode()
 * builds a whole frame in one buffer. In the other direction append() collects bytes and next()
 * cuts out one frame, has decodeBody() check version, type, sender and members in that order, and
 * returns either the message or the reason it was refused. A refused body is looked at once more
 * for a foreign version, which marks the whole stream unreadable. inOrder() and after() are pure
 * functions: the caller asks the first, then stores the result of the second.
 */
#include "windowlink/window_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <array>
#include <cmath>
#include <utility>

namespace vandril::windowlink {

namespace {

// Read in both directions, by typeNamed() and typeName(). A type left out of this table would be
// written as "unknown", which the reading side refuses.
constexpr std::array kNames{
    std::pair{MessageType::state, "state"},
    std::pair{MessageType::present, "present"},
    std::pair{MessageType::firstRunSheet, "first-run-sheet"},
    std::pair{MessageType::close, "close"},
    std::pair{MessageType::ping, "ping"},
    std::pair{MessageType::hello, "hello"},
    std::pair{MessageType::openInBrowser, "open-in-browser"},
    std::pair{MessageType::gotIt, "got-it"},
    std::pair{MessageType::viewLogs, "view-logs"},
    std::pair{MessageType::startService, "start-service"},
    std::pair{MessageType::setZoom, "set-zoom"},
    std::pair{MessageType::closed, "closed"},
    std::pair{MessageType::closeRefused, "close-refused"},
    std::pair{MessageType::pong, "pong"},
};

// The zoom steps run from a quarter to five times; anything else is not a zoom.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

std::optional<MessageType> typeNamed(const QString& name)
{
    for (const auto& [type, text] : kNames) {
        if (name == QLatin1String(text))
            return type;
    }
    return std::nullopt;
}

// Both bounds are themselves allowed, so 0.25 and 5.0 pass while 5.1 gives nothing. A number
// written as a JSON string gives nothing either.
std::optional<double> zoomFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double zoom = value.toDouble();
    if (!std::isfinite(zoom) || zoom < kMinZoom || zoom > kMaxZoom)
        return std::nullopt;
    return zoom;
}

// Zoom keys name one server: short, printable, our own prefix.
bool validZoomKey(const QString& key)
{
    // The loop below lets through only ASCII from 0x21 to 0x7e without slashes or backslashes, so
    // spaces, control characters and accented letters all refuse the key.
    if (!key.startsWith(QLatin1String("vandril.zoom.")) || key.size() > 300)
        return false;
    for (const QChar c : key) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

// A frame's JSON written straight into the frame, member by member: the
// messages are a few flat members, and building a JSON object only to
// serialise it cost more than reading the message did.
class FrameWriter {
public:
    explicit FrameWriter(MessageType type)
    {
        m_bytes.reserve(160);
        m_bytes.append(4, '\0'); // the length, once it is known
        // The version goes in first, without a leading comma. That is why key() can put a comma
        // before every later member without tracking whether one came before.
        m_bytes.append(R"({"v":)").append(QByteArray::number(kVersion));
        add("type", typeName(type));
    }

    void add(const char* name, QStringView text)
    {
        key(name);
        appendString(text);
    }

    void add(const char* name, bool value)
    {
        key(name);
        m_bytes.append(value ? "true" : "false");
    }

    void add(const char* name, double value)
    {
        key(name);
        // JSON has no infinities or NaN; the reader takes null for no zoom.
        if (std::isfinite(value))
            m_bytes.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
        else
            m_bytes.append("null");
    }

    // Callable only on an expiring writer, because it moves the buffer out and leaves nothing to
    // add to.
    QByteArray finish() &&
    {
        m_bytes.append('}');
        // The length counts the body alone, without its own four bytes. A body of 300 bytes is
        // 0x012c, so the frame starts with 00 00 01 2c.
        const auto size = std::uint32_t(m_bytes.size() - 4);
        m_bytes[0] = char((size >> 24) & 0xff);
        m_bytes[1] = char((size >> 16) & 0xff);
        m_bytes[2] = char((size >> 8) & 0xff);
        m_bytes[3] = char(size & 0xff);
        return std::move(m_bytes);
    }

private:
    void key(const char* name)
    {
        m_bytes.append(",\"").append(name).append("\":");
    }

    // UTF-8, with what JSON cannot hold in a string escaped.
    void appendString(QStringView text)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_bytes.append('"');
        for (const char c : text.toUtf8()) {
            // Unsigned, because a plain char may be negative for bytes from 0x80 up, and those
            // would then pass for control characters. They are parts of UTF-8 sequences and go out
            // unchanged.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_bytes.append('\\').append(c);
            } else if (byte < 0x20) {
                m_bytes.append("\\u00").append(kHex[byte >> 4]).append(kHex[byte & 0xf]);
            } else {
                m_bytes.append(c);
            }
        }
        m_bytes.append('"');
    }

    QByteArray m_bytes;
};

// Takes the message with its type already set and fills in the state. The address and both flags
// must be present with the right JSON type, while trayShown may be missing and then counts as
// true.
std::variant<Message, QString> decodeState(const QJsonObject& object, Message message)
{
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!url.isString() || !object.value(QLatin1String("running")).isBool()
        || !object.value(QLatin1String("working")).isBool())
        return QStringLiteral("a state without url, running and working");
    // Read strictly, as written: an address that does not parse is none at
    // all, the same however often it is passed on.
    message.state.serverURL = QUrl(url.toString(), QUrl::StrictMode);
    if (!message.state.serverURL.isValid())
        message.state.serverURL = QUrl();
    message.state.running = object.value(QLatin1String("running")).toBool();
    message.state.working = object.value(QLatin1String("working")).toBool();
    message.state.trayShown = object.value(QLatin1String("trayShown")).toBool(true);
    const QString key = object.value(QLatin1String("zoomKey")).toString();
    // Without a key the zoom is not even looked at. With a valid key, a zoom out of range is read
    // as no zoom and the rest of the state still counts, unlike in a set-zoom message, which is
    // refused whole.
    if (!key.isEmpty()) {
        if (!validZoomKey(key))
            return QStringLiteral("a state with an invalid zoom key");
        message.state.zoomKey = key;
        message.state.zoom = zoomFrom(object.value(QLatin1String("zoom")));
    }
    return message;
}

} // namespace

// Parses the body again by itself, since decodeBody() hands back only a text. A number 1 gives
// "1"; the string "2" also counts as another version, because ours is written as a number.
std::optional<QString> otherVersion(QByteArrayView body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue version = document.object().value(QLatin1String("v"));
    if (version.isUndefined() || (version.isDouble() && version.toDouble() == kVersion))
        return std::nullopt;
    // Only ever shown: a few characters of whatever the peer wrote.
    const QString text = version.isString() ? version.toString() : version.toVariant().toString();
    return text.left(20);
}

QString typeName(MessageType type)
{
    for (const auto& [candidate, text] : kNames) {
        if (candidate == type)
            return QString::fromLatin1(text);
    }
    return QStringLiteral("unknown");
}

// The window's types fall under the default, so a new type sent by the tray must be listed here or
// the window would refuse it as coming from the wrong side.
Sender senderOf(MessageType type)
{
    switch (type) {
    case MessageType::state:
    case MessageType::present:
    case MessageType::firstRunSheet:
    case MessageType::close:
    case MessageType::ping:
        return Sender::tray;
    default:
        return Sender::window;
    }
}

QByteArray encode(const Message& message)
{
    FrameWriter writer(message.type);
    switch (message.type) {
    case MessageType::state:
        writer.add("url", message.state.serverURL.toString(QUrl::FullyEncoded));
        writer.add("running", message.state.running);
        writer.add("working", message.state.working);
        writer.add("trayShown", message.state.trayShown);
        // A zoom is only written along with the key it belongs to, which matches how decodeState()
        // reads it.
        if (!message.state.zoomKey.isEmpty()) {
            writer.add("zoomKey", message.state.zoomKey);
            if (message.state.zoom)
                writer.add("zoom", *message.state.zoom);
        }
        break;
    case MessageType::firstRunSheet:
        writer.add("serverReady", message.serverReady);
        break;
    case MessageType::setZoom:
        writer.add("zoomKey", message.zoomKey);
        if (message.zoom)
            writer.add("zoom", *message.zoom);
        break;
    default:
        break;
    }
    return std::move(writer).finish();
}

std::variant<Message, QString> decodeBody(QByteArrayView body, Sender from)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("v"));
    // Checked before the type, so a peer of another version is refused for its version even when
    // it uses type names this side does not know.
    if (!version.isDouble() || version.toDouble() != kVersion)
        return QStringLiteral("version %1, not %2").arg(version.toVariant().toString()).arg(kVersion);
    const std::optional<MessageType> type = typeNamed(object.value(QLatin1String("type")).toString());
    if (!type)
        return QStringLiteral("unknown type \"%1\"").arg(object.value(QLatin1String("type")).toString().left(40));
    if (senderOf(*type) != from)
        return QStringLiteral("\"%1\" from the wrong side").arg(typeName(*type));

    Message message;
    message.type = *type;
    switch (*type) {
    case MessageType::state:
        return decodeState(object, message);
    case MessageType::firstRunSheet:
        if (!object.value(QLatin1String("serverReady")).isBool())
            return QStringLiteral("a first-run sheet without serverReady");
        message.serverReady = object.value(QLatin1String("serverReady")).toBool();
        return message;
    case MessageType::setZoom: {
        message.zoomKey = object.value(QLatin1String("zoomKey")).toString();
        if (!validZoomKey(message.zoomKey))
            return QStringLiteral("a zoom for an invalid key");
        const QJsonValue zoom = object.value(QLatin1String("zoom"));
        message.zoom = zoomFrom(zoom);
        // An absent zoom means the stored one is to be removed. A zoom of 9 must therefore be
        // refused here, or it would look the same as a removal.
        if (!zoom.isUndefined() && !message.zoom)
            return QStringLiteral("a zoom out of range");
        return message;
    }
    default:
        return message;
    }
}

// The rest of an oversized frame is thrown away first. If 99000 bytes are still to be skipped and
// 65536 arrive, nothing is buffered and 33464 remain; bytes beyond the skipped ones start the next
// frame.
void FrameReader::append(QByteArrayView bytes)
{
    if (m_skipping > 0) {
        const auto skipped = std::min<std::uint64_t>(m_skipping, std::uint64_t(bytes.size()));
        m_skipping -= skipped;
        bytes = bytes.sliced(qsizetype(skipped));
    }
    // Bytes already read are dropped before new ones go in, so the buffer
    // holds at most one frame and its header.
    if (m_read > 0) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    m_buffer.append(bytes);
}

std::optional<std::variant<Message, QString>> FrameReader::next()
{
    if (m_skipping > 0)
        return std::nullopt;
    const qsizetype available = m_buffer.size() - m_read;
    if (available < 4)
        return std::nullopt;
    const auto* header = reinterpret_cast<const unsigned char*>(m_buffer.constData() + m_read);
    const std::uint32_t size = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16)
        | (std::uint32_t(header[2]) << 8) | std::uint32_t(header[3]);
    // For a length of 100000 with 1000 body bytes at hand, m_read moves on by 1004 and m_skipping
    // becomes 99000. The frame is reported right away, without waiting for its end.
    if (size > kMaxFrameBytes) {
        const auto held = std::uint64_t(available - 4);
        const auto dropped = std::min<std::uint64_t>(held, size);
        m_read += 4 + qsizetype(dropped);
        m_skipping = size - dropped;
        m_unreadable = QStringLiteral("a frame of %1 bytes, over the limit of %2").arg(size).arg(kMaxFrameBytes);
        return QStringLiteral("a frame of %1 bytes, over the limit of %2").arg(size).arg(kMaxFrameBytes);
    }
    // m_read has not moved, so the next call reads the same header again once more bytes are in.
    if (available - 4 < qsizetype(size))
        return std::nullopt;
    // A view into m_buffer, not a copy: it has to be used up before the buffer is cleared further
    // down.
    const QByteArrayView body(m_buffer.constData() + m_read + 4, qsizetype(size));
    m_read += 4 + qsizetype(size);
    std::variant<Message, QString> decoded = decodeBody(body, m_from);
    if (std::holds_alternative<QString>(decoded)) {
        // Only a foreign version makes the stream unreadable here. Other refusals leave
        // m_unreadable as it was, and the link merely counts them.
        if (const std::optional<QString> version = otherVersion(body)) {
            m_peerVersion = *version;
            m_unreadable = QStringLiteral("version %1 of the window channel, not %2").arg(*version).arg(kVersion);
        }
    }
    if (m_read == m_buffer.size()) {
        m_buffer.clear();
        m_read = 0;
    }
    return decoded;
}

// One set of rules serves both ends. The types under the default all come from the window and need
// its hello first; a second hello is refused.
bool inOrder(const Conversation& conversation, MessageType type)
{
    switch (type) {
    case MessageType::hello:
        return !conversation.greeted;
    case MessageType::present:
    case MessageType::firstRunSheet:
    case MessageType::close:
        return conversation.hasState;
    case MessageType::state:
    case MessageType::ping:
        return true;
    case MessageType::gotIt:
    case MessageType::openInBrowser:
    case MessageType::viewLogs:
        return conversation.greeted && conversation.sheetShown;
    default:
        return conversation.greeted;
    }
}

// Works on its own copy, so nothing changes until the caller stores the result. gotIt takes the
// sheet down and a second one is then out of order, whereas openInBrowser and viewLogs leave it up
// and may be repeated.
Conversation after(Conversation conversation, MessageType type)
{
    switch (type) {
    case MessageType::hello:
        conversation.greeted = true;
        break;
    case MessageType::state:
        conversation.hasState = true;
        break;
    case MessageType::firstRunSheet:
        conversation.sheetShown = true;
        break;
    case MessageType::gotIt:
    case MessageType::closed:
        conversation.sheetShown = false;
        break;
    default:
        break;
    }
    return conversation;
}

} // namespace vandril::windowlink
