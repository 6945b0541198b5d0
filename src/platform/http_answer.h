#pragma once

#include "platform/http_client.h"

#include <QByteArray>

#include <optional>

// Reading an HTTP/1.1 answer from the bytes a connection delivered, for the
// loopback client that speaks HTTP on a plain socket.
namespace vandril::platform {

struct HttpAnswerProgress {
    enum class Stage {
        incomplete, // more bytes may complete it
        complete,   // `response` holds the answer
        failed,     // not an answer we accept, whatever follows
    };
    Stage stage = Stage::incomplete;
    HttpResponse response;
};

// `received` is everything read so far; `closed` says the peer ended the
// connection after it. A body is delimited by Content-Length, by chunks, or
// by the close; a body longer than kMaxHttpBodyBytes fails.
[[nodiscard]] HttpAnswerProgress readHttpAnswer(const QByteArray& received, bool closed);

} // namespace vandril::platform
