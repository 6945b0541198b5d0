// Feeds arbitrary bytes to the plain-text level recogniser and to the test
// of whether a line continues the record above. Besides memory and
// undefined-behaviour errors it checks that only the start of a line
// decides the level: bytes beyond the window never change the answer.
#include "fuzz_support.h"

#include "logs/plain_level.h"
#include "logs/record_continuation.h"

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
    // Whether the line continues a record is decided by its start alone too.
    const bool continues = continuesRecord(bytes);
    if (!bytes.isEmpty() && (bytes[0] == ' ' || bytes[0] == '\t'))
        require(continues, "an indented line continues the record above");
    RecordLevels levels;
    (void)levels.levelOf(LineKind::plain, LogLevel::warn, "[warn] above");
    const LogLevel shown = levels.levelOf(LineKind::plain, level, bytes);
    const LogLevel expected = level != LogLevel::unknown ? level : (continues ? LogLevel::warn : LogLevel::unknown);
    require(shown == expected, "a line without a level takes the level of the record it continues");
    return 0;
}
