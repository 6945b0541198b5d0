#pragma once

#include <QByteArrayView>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vandril::logs::detail {

// A strict JSON reader that loses nothing: numbers keep their text, so an
// integer beyond 64 bits or an exponent beyond the double range is still a
// number. It is slow next to the SIMD reader and only runs on lines that one
// rejects.
struct ExactJsonMember;

struct ExactJson {
    enum class Kind : unsigned char { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    // The decoded UTF-8 of a string, or the literal text of a number.
    std::string text;
    std::vector<ExactJson> elements;
    // In document order, repeated keys included.
    std::vector<ExactJsonMember> members;
};

struct ExactJsonMember {
    std::string key;
    ExactJson value;
};

// Nesting deeper than this is refused, as by the fast reader.
inline constexpr int maxJsonDepth = 1024;

// RFC 8259 with UTF-8 only: any value at top level, JSON whitespace around
// it, escapes that form whole Unicode scalar values (an unpaired surrogate
// escape is refused). nullopt when the text is not such a document.
[[nodiscard]] std::optional<ExactJson> parseExactJson(QByteArrayView bytes);

} // namespace vandril::logs::detail
