// Feeds arbitrary bytes to the plain-text level recogniser. Besides memory
// and undefined-behaviour errors it checks that only the start of a line
// decides: bytes beyond the window never change the answer.
#include "fuzz_support.h"

#include "logs/plain_level.h"

#include <cstdint>

using namespace vandril::logs;
using vandril::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const LogLevel level = plainTextLevel(bytes);
    require(logLevelFromRawValue(rawValue(level)).has_value(), "one of the seven levels");
    if (bytes.size() > plainLevelWindow) {
        QByteArray changedTail = bytes.toByteArray();
        for (qsizetype i = plainLevelWindow; i < changedTail.size(); ++i)
            changedTail[i] = char(~changedTail[i]);
        require(plainTextLevel(changedTail) == level, "only the window decides");
    }
    return 0;
}
