// Feeds arbitrary bytes to parseLine as one log line. Besides memory and
// undefined-behaviour errors it checks what must hold for every line: one
// identifier per call, the raw text is the lossless decoding, and the fast
// JSON reader and the exact one agree wherever the fast one accepts.
#include "logs/log_display.h"
#include "logs/log_parser.h"
#include "logs/log_time.h"
#include "logs/plain_level.h"
#include "logs/unicode_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vandril::logs;

namespace {

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "parse_line_fuzzer: broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    IdentifierSource ids(7);
    const LogLine line = parseLine(bytes, ids);
    require(line.id() == 7 && ids.peek() == 8, "one identifier per line");
    require(line.raw() == decodeUtf8(bytes), "raw is the decoded line");
    require(line.rawLower() == fullLowercase(line.raw()), "rawLower is the lower-cased raw text");
    (void)displayText(line);
    (void)displayTime(line.raw());
    (void)valueText(bytes);

    const detail::EngineVerdict simd = detail::readJsonLineWith(detail::JsonEngine::simd, bytes, 7);
    const detail::EngineVerdict exact = detail::readJsonLineWith(detail::JsonEngine::exact, bytes, 7);
    if (simd.line) {
        require(exact.line.has_value(), "the exact reader accepts what the fast one accepts");
        require(*exact.line == *simd.line, "both readers build the same record");
        require(line == *simd.line, "parseLine uses the fast reader's record");
    } else if (simd.simdError == 0) {
        require(!exact.line, "valid JSON that is not an object is a plain line for both readers");
    } else if (exact.line) {
        require(detail::isFallbackError(simd.simdError), "the fast reader only rejects valid objects for numbers or depth");
        require(line == *exact.line, "parseLine falls back to the exact reader");
    }
    if (!exact.line && !simd.line)
        require(line.level() == plainTextLevel(bytes) && line.time().isEmpty() && line.message() == line.raw(),
                "a plain line, at the level it states");

    // What a record keeps of itself never changes what it is.
    const qsizetype keep = size % 64;
    const LogLine kept = parseLine(bytes, ids, false, keep);
    require(kept.level() == line.level() && kept.kind() == line.kind(), "a kept record is read whole");
    require(kept.raw().size() <= keep && kept.message().size() <= keep + truncatedMarker().size(),
            "a kept record holds no more than it is asked to");
    require(kept.rawLower() == fullLowercase(kept.raw()), "the kept rawLower is the kept raw text lower-cased");
    return 0;
}
