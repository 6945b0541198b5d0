/*
 * Tests how tray and window talk: encoding a message, reading it back from a byte stream, refusing
 * what a side may not send, and the order in which messages may come. Bytes enter a FrameReader
 * through append() and leave next() as a Message or as the text of a drop, while decodeBody()
 * judges a single body with no frame around it. frameOf() supplies the frames whose bodies are
 * meant to be refused. The order rules are tested apart from the bytes, on Conversation values
 * alone.
 */
#include "raw_frame.h"
#include "windowlink/window_message.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vandril::test {
namespace {

using windowlink::Conversation;
using windowlink::FrameReader;
using windowlink::Message;
using windowlink::MessageType;
using windowlink::Sender;

// What the reader makes of `bytes`: each message's type name, or "drop".
QStringList readAll(const QByteArray& bytes, Sender from)
{
    FrameReader reader(from);
    reader.append(bytes);
    QStringList seen;
    // next() gives an empty optional once no whole frame is left, so a truncated frame adds
    // nothing to the list, not even a drop.
    while (auto next = reader.next())
        seen.append(std::holds_alternative<Message>(*next) ? windowlink::typeName(std::get<Message>(*next).type)
                                                           : QStringLiteral("drop"));
    return seen;
}

TEST(WindowMessage, EveryMessageSurvivesTheRoundTrip)
{
    Message state = messageOf(MessageType::state);
    state.state = {QUrl(QStringLiteral("http://127.0.0.1:8080")), true, false, false, QStringLiteral("vandril.zoom.127.0.0.1:8080"), 1.25};
    Message sheet = messageOf(MessageType::firstRunSheet);
    sheet.serverReady = true;
    Message zoom = messageOf(MessageType::setZoom);
    zoom.zoomKey = QStringLiteral("vandril.zoom.127.0.0.1:8080");
    zoom.zoom = 1.5;
    // A set-zoom whose zoom was never set is the reset form; it must come back unset, not as some
    // default number.
    Message unzoom = messageOf(MessageType::setZoom);
    unzoom.zoomKey = zoom.zoomKey;
    using windowlink::messageOf;
    const Message cases[] = {
        state, sheet, zoom, unzoom,
        messageOf(MessageType::present), messageOf(MessageType::close), messageOf(MessageType::hello),
        messageOf(MessageType::openInBrowser), messageOf(MessageType::gotIt), messageOf(MessageType::viewLogs),
        messageOf(MessageType::startService), messageOf(MessageType::closed), messageOf(MessageType::closeRefused),
    };
    for (const Message& message : cases) {
        SCOPED_TRACE(windowlink::typeName(message.type).toStdString());
        // The reader is set to the side that sends this type, since it drops messages that belong
        // to the other side.
        FrameReader reader(windowlink::senderOf(message.type));
        // One byte at a time: frames split anywhere are whole in the end.
        const QByteArray bytes = windowlink::encode(message);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // Before byte i is added the reader holds i bytes of the frame, so for i from 1 to
            // size - 1 it must report neither a message nor a drop.
            if (i > 0) {
                EXPECT_FALSE(reader.next().has_value());
            }
            reader.append(bytes.sliced(i, 1));
        }
        auto next = reader.next();
        ASSERT_TRUE(next.has_value());
        ASSERT_TRUE(std::holds_alternative<Message>(*next));
        EXPECT_EQ(std::get<Message>(*next), message);
        EXPECT_EQ(reader.pending(), 0);
    }
}

// The frames are written by hand, not by a JSON library: whatever text or
// zoom a message holds must come out as JSON that says the same.
TEST(WindowMessage, FramesAreJsonThatSaysWhatTheMessageHolds)
{
    // Each row aims at something hand-written JSON can get wrong. The backslash key ends in a
    // backslash, which unescaped would swallow the closing quote. 0.1 + 0.2 is 0.30000000000000004
    // and would come back as another double if written with too few digits.
    const struct {
        const char* what;
        QString key;
        double zoom;
    } cases[] = {
        {"plain", QStringLiteral("vandril.zoom.127.0.0.1:8080"), 1.25},
        {"quotes", QStringLiteral("vandril.zoom.\"h\":1"), 0.25},
        {"backslashes", QStringLiteral("vandril.zoom.a\\\"b\\"), 5.0},
        {"control characters", QStringLiteral("a\nb\tc\x01\x1f\x7f"), 0.1 + 0.2},
        {"non-ASCII", QStringLiteral("zoom.\u00e9\u4e2d\U0001F600"), 1.0 / 3.0},
        {"empty", QString(), 4.999999999999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Message message = windowlink::messageOf(MessageType::setZoom);
        message.zoomKey = c.key;
        message.zoom = c.zoom;
        const QByteArray bytes = windowlink::encode(message);
        ASSERT_GE(bytes.size(), 4);
        // frameOf() wraps the same body independently, so equal first four bytes mean that
        // encode() wrote the header this body needs.
        EXPECT_EQ(bytes.first(4), frameOf(bytes.sliced(4)).first(4));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes.sliced(4), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString()) << bytes.constData() + 4;
        const QJsonObject object = document.object();
        EXPECT_EQ(object.value(QLatin1String("v")).toInt(), windowlink::kVersion);
        EXPECT_EQ(object.value(QLatin1String("type")).toString(), QStringLiteral("set-zoom"));
        EXPECT_EQ(object.value(QLatin1String("zoomKey")).toString(), c.key);
        EXPECT_EQ(object.value(QLatin1String("zoom")).toDouble(), c.zoom);
    }
}

// An address the tray holds may not parse; the window must get the same
// "nothing to load" however often it is passed on.
TEST(WindowMessage, AnAddressThatDoesNotParseReachesTheWindowAsNone)
{
    for (const char* url : {"http://127.0.0.1=8080", "http://[::1", "http://a b/", "", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        // The address is pasted in unescaped, so an entry in the list above must not contain a
        // quote or a backslash.
        const QByteArray body =
            QByteArray(R"({"v":2,"type":"state","running":true,"working":false,"url":")") + url + "\"}";
        auto first = windowlink::decodeBody(body, Sender::tray);
        ASSERT_TRUE(std::holds_alternative<Message>(first));
        const Message message = std::get<Message>(first);
        FrameReader again(Sender::tray);
        again.append(windowlink::encode(message));
        auto second = again.next();
        ASSERT_TRUE(second && std::holds_alternative<Message>(*second));
        // The two decodings are compared with each other, not with a fixed address: passing the
        // message on must not change it.
        EXPECT_EQ(std::get<Message>(*second).state.serverURL, message.state.serverURL);
    }
}

TEST(WindowMessage, MalformedFramesAreDroppedAndTheNextOnesRead)
{
    // A good frame behind a bad one shows that dropping uses up exactly the bad frame's bytes and
    // that reading resumes at the next header.
    const QByteArray present = windowlink::encode(windowlink::messageOf(MessageType::present));
    // The oversized body is one byte above kMaxFrameBytes. Three bytes are less than a header, and
    // the last row lacks only the final byte, so both leave the reader waiting and expect an empty
    // text instead of "drop".
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected; // what the reader makes of it, in order
    } cases[] = {
        {"not JSON", frameOf("{nope") + present, "drop,present"},
        {"an array", frameOf("[1,2]") + present, "drop,present"},
        {"empty body", frameOf("") + present, "drop,present"},
        {"no version", frameOf(R"({"type":"present"})") + present, "drop,present"},
        {"another version", frameOf(R"({"v":1,"type":"present"})") + present, "drop,present"},
        {"version as text", frameOf(R"({"v":"1","type":"present"})") + present, "drop,present"},
        {"unknown type", frameOf(R"({"v":2,"type":"format-disk"})") + present, "drop,present"},
        {"the window's own message", frameOf(R"({"v":2,"type":"got-it"})") + present, "drop,present"},
        {"state without url", frameOf(R"({"v":2,"type":"state","running":true,"working":false})"), "drop"},
        {"state with text flags", frameOf(R"({"v":2,"type":"state","url":"x","running":"yes","working":false})"),
         "drop"},
        {"state with a foreign zoom key",
         frameOf(
             R"({"v":2,"type":"state","url":"x","running":true,"working":false,"zoomKey":"vandril.firstRunCompleted"})"),
         "drop"},
        {"sheet without answer", frameOf(R"({"v":2,"type":"first-run-sheet"})"), "drop"},
        {"oversized frame, skipped", frameOf(QByteArray(int(windowlink::kMaxFrameBytes) + 1, 'x')) + present,
         "drop,present"},
        {"truncated header", present.first(3), ""},
        {"truncated body", present.first(present.size() - 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(c.bytes, Sender::tray).join(u','), QString::fromLatin1(c.expected));
    }
}

// Bodies are judged here as coming from the window. The zoom must be a number within range and its
// key must have the right form, but a missing zoom is accepted as a reset. The state is refused
// because only the tray sends one.
TEST(WindowMessage, TheTrayTakesOnlyWhatTheWindowMaySet)
{
    const struct {
        const char* what;
        QByteArray body;
        bool accepted;
    } cases[] = {
        {"a zoom", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.zoom.127.0.0.1:8080","zoom":1.5})", true},
        {"a zoom reset", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.zoom.127.0.0.1:8080"})", true},
        {"another preference", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.serverURL","zoom":1.5})", false},
        {"a zoom key with a path", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.zoom.../../x","zoom":1.5})", false},
        {"a zoom far out", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.zoom.h:1","zoom":1e300})", false},
        {"a zoom of text", R"({"v":2,"type":"set-zoom","zoomKey":"vandril.zoom.h:1","zoom":"2"})", false},
        {"a state", R"({"v":2,"type":"state","url":"x","running":true,"working":false})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::holds_alternative<Message>(windowlink::decodeBody(c.body, Sender::window)), c.accepted);
    }
}

TEST(WindowMessage, AHugeDeclaredLengthIsSkippedWithoutBeingHeld)
{
    FrameReader reader(Sender::tray);
    // The header claims 4294967295 bytes and 1000 follow. The drop must be reported at once, since
    // the end of such a body may never come.
    reader.append(QByteArray(QByteArray::fromHex("ffffffff") + QByteArray(1000, 'x')));
    auto next = reader.next();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(std::holds_alternative<QString>(*next));
    for (int i = 0; i < 100; ++i)
        reader.append(QByteArray(64 * 1024, 'x'));
    // The loop added 100 times 65536, or 6553600 bytes, all still inside the claimed body. They
    // must cause no second drop, and pending() may show one chunk at most, so skipped bytes cannot
    // be piling up.
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_LE(reader.pending(), 64 * 1024);
}

TEST(WindowMessage, ConversationOrder)
{
    const Conversation fresh;
    const Conversation greeted = after(fresh, MessageType::hello);
    const Conversation withState = after(fresh, MessageType::state);
    // The sheet is applied although no state came before it: after() records what has passed, and
    // judging the order is left to inOrder().
    const Conversation sheetUp = after(greeted, MessageType::firstRunSheet);
    // Each conversation is the one before the message arrives: "hello twice" asks about a second
    // hello where the first has already been recorded.
    const struct {
        const char* what;
        Conversation conversation;
        MessageType type;
        bool inOrder;
    } cases[] = {
        {"hello first", fresh, MessageType::hello, true},
        {"hello twice", greeted, MessageType::hello, false},
        {"closed before hello", fresh, MessageType::closed, false},
        {"closed after hello", greeted, MessageType::closed, true},
        {"zoom before hello", fresh, MessageType::setZoom, false},
        {"got it with no sheet", greeted, MessageType::gotIt, false},
        {"got it on the sheet", sheetUp, MessageType::gotIt, true},
        {"got it twice", after(sheetUp, MessageType::gotIt), MessageType::gotIt, false},
        {"open in browser with no sheet", greeted, MessageType::openInBrowser, false},
        {"view logs on the sheet", sheetUp, MessageType::viewLogs, true},
        {"present before a state", fresh, MessageType::present, false},
        {"present after a state", withState, MessageType::present, true},
        {"sheet before a state", fresh, MessageType::firstRunSheet, false},
        {"state any time", fresh, MessageType::state, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(windowlink::inOrder(c.conversation, c.type), c.inOrder);
    }
}

} // namespace
} // namespace vandril::test
