// Feeds arbitrary bytes, in arbitrary pieces, to the reader of the channel
// between the tray process and the window process, as either side reads
// them. It must never hold more than one frame, and every message it
// accepts must come out of its own encoding the same.
#include "fuzz_support.h"

#include "windowlink/window_message.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto from = (data[0] & 1) ? windowlink::Sender::window : windowlink::Sender::tray;
    // The pieces the bytes arrive in, as a socket may split them.
    const std::size_t piece = std::size_t(data[1]) + 1;
    data += 2;
    size -= 2;

    windowlink::FrameReader reader(from);
    windowlink::Conversation conversation;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t length = std::min(piece, size - at);
        reader.append(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(length)));
        fuzz::require(reader.pending() <= qsizetype(windowlink::kMaxFrameBytes) + 4 + qsizetype(piece),
                      "the reader holds at most one frame");
        while (auto next = reader.next()) {
            const auto* message = std::get_if<windowlink::Message>(&*next);
            if (!message)
                continue;
            fuzz::require(windowlink::senderOf(message->type) == from, "a message comes from its own side");
            windowlink::FrameReader again(from);
            again.append(windowlink::encode(*message));
            auto reread = again.next();
            fuzz::require(reread && std::holds_alternative<windowlink::Message>(*reread),
                          "an accepted message reads back");
            fuzz::require(std::get<windowlink::Message>(*reread) == *message, "an accepted message reads back the same");
            if (windowlink::inOrder(conversation, message->type))
                conversation = windowlink::after(conversation, message->type);
        }
    }
    return 0;
}
