// Feeds arbitrary bytes to the reader of the server's update reply, which
// never fails: whatever the body, it reads as some reply.
#include "fuzz_support.h"

#include "updates/update_controller.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const updates::TriggerReply reply = updates::readTriggerReply(bytes);
    (void)updates::feedURLString(QStringLiteral("updates.example"), reply.channel.value_or(QString()));
    return 0;
}
