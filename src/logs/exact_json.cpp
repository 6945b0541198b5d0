/*
 * Parses one complete JSON document into a tree of ExactJson values, and rejects the whole input
 * on any error. Reader is a recursive descent parser with a single cursor, m_pos, over borrowed
 * bytes: readValue picks a method by the next byte, and readObject and readArray call back into it
 * for what they contain. Numbers keep their source text, while strings are decoded to UTF-8. A
 * value that fails is passed straight up to document(), which then returns nothing, so half-filled
 * values and a cursor left inside a token do no harm.
 */
#include "logs/exact_json.h"

namespace vandril::logs::detail {

namespace {

// Holds a pointer into the caller's bytes, which must outlive it. The cursor is never reset, so
// one Reader serves one document() call.
class Reader {
public:
    // The bytes are read as unsigned so that comparisons with 0x80 and above also work where char
    // is signed.
    explicit Reader(QByteArrayView bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data()))
        , m_size(size_t(bytes.size()))
    {
    }

    std::optional<ExactJson> document()
    {
        ExactJson value;
        skipWhitespace();
        if (!readValue(value, 0))
            return std::nullopt;
        skipWhitespace();
        // Only whitespace may follow the value: "{} " is accepted and "{} x" is not.
        if (m_pos != m_size)
            return std::nullopt;
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_size; }
    // Has no bounds check; callers make sure first that the cursor isn't at the end.
    unsigned char peek() const { return m_data[m_pos]; }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const unsigned char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool consume(unsigned char expected)
    {
        if (atEnd() || peek() != expected)
            return false;
        ++m_pos;
        return true;
    }

    // Doesn't look at what follows the word: "truex" passes here and fails when the caller finds x
    // where a comma, a bracket or the end should be.
    bool consumeWord(const char* word, size_t length)
    {
        // m_pos never passes m_size, so this subtraction can't wrap, whatever the length.
        if (m_size - m_pos < length)
            return false;
        for (size_t i = 0; i < length; ++i) {
            if (m_data[m_pos + i] != static_cast<unsigned char>(word[i]))
                return false;
        }
        m_pos += length;
        return true;
    }

    // depth is the number of containers around the value. Only objects and arrays raise it, so an
    // outermost array is read at depth 1.
    bool readValue(ExactJson& value, int depth)
    {
        if (atEnd())
            return false;
        switch (peek()) {
        case '{':
            return readObject(value, depth + 1);
        case '[':
            return readArray(value, depth + 1);
        case '"':
            value.kind = ExactJson::Kind::string;
            return readString(value.text);
        case 't':
            value.kind = ExactJson::Kind::boolean;
            value.boolean = true;
            return consumeWord("true", 4);
        case 'f':
            value.kind = ExactJson::Kind::boolean;
            value.boolean = false;
            return consumeWord("false", 5);
        case 'n':
            value.kind = ExactJson::Kind::null;
            return consumeWord("null", 4);
        default:
            value.kind = ExactJson::Kind::number;
            return readNumber(value.text);
        }
    }

    bool readObject(ExactJson& value, int depth)
    {
        // Bounds the recursion, so deeply nested input fails before it can exhaust the stack. A
        // depth of exactly maxJsonDepth is still accepted.
        if (depth > maxJsonDepth)
            return false;
        value.kind = ExactJson::Kind::object;
        ++m_pos;
        skipWhitespace();
        if (consume('}'))
            return true;
        while (true) {
            skipWhitespace();
            ExactJsonMember member;
            // A key is required on each round, so the trailing comma in {"a":1,} fails here on the
            // closing brace.
            if (atEnd() || peek() != '"' || !readString(member.key))
                return false;
            skipWhitespace();
            if (!consume(':'))
                return false;
            skipWhitespace();
            if (!readValue(member.value, depth))
                return false;
            // Keys aren't compared, so duplicates are all kept, in source order.
            value.members.push_back(std::move(member));
            skipWhitespace();
            if (consume('}'))
                return true;
            if (!consume(','))
                return false;
        }
    }

    // Works like readObject. An empty array is settled before the loop, so in [1,] the closing
    // bracket reaches readValue, falls through to readNumber and fails there.
    bool readArray(ExactJson& value, int depth)
    {
        if (depth > maxJsonDepth)
            return false;
        value.kind = ExactJson::Kind::array;
        ++m_pos;
        skipWhitespace();
        if (consume(']'))
            return true;
        while (true) {
            skipWhitespace();
            ExactJson element;
            if (!readValue(element, depth))
                return false;
            value.elements.push_back(std::move(element));
            skipWhitespace();
            if (consume(']'))
                return true;
            if (!consume(','))
                return false;
        }
    }

    // Checks the number's grammar without converting it, so 1.0 keeps its zero and 1e400 doesn't
    // overflow.
    bool readNumber(std::string& text)
    {
        const size_t start = m_pos;
        consume('-');
        if (atEnd())
            return false;
        // A leading zero stands alone: in 01 the number ends after the 0, and the caller then
        // fails on the 1.
        if (peek() == '0') {
            ++m_pos;
        } else if (peek() >= '1' && peek() <= '9') {
            skipDigits();
        } else {
            return false;
        }
        if (consume('.')) {
            if (!skipDigits())
                return false;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_pos;
            // At most one sign is taken, since the minus is tried only when there was no plus.
            if (!consume('+'))
                consume('-');
            if (!skipDigits())
                return false;
        }
        text.assign(reinterpret_cast<const char*>(m_data + start), m_pos - start);
        return true;
    }

    // Reports whether there was at least one digit, which is what makes "1." and "1e" fail.
    bool skipDigits()
    {
        const size_t start = m_pos;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_pos;
        return m_pos > start;
    }

    // Expects a code point that is no surrogate; readEscape replaces those first. U+20AC takes the
    // three-byte branch and gives E2 82 AC.
    static void appendUtf8(std::string& out, char32_t codePoint)
    {
        if (codePoint < 0x80) {
            out.push_back(char(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(char(0xC0 | (codePoint >> 6)));
            out.push_back(char(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(char(0xE0 | (codePoint >> 12)));
            out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(char(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (codePoint >> 18)));
            out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(char(0x80 | (codePoint & 0x3F)));
        }
    }

    // Builds the value from the most significant digit down, so 00e9 gives 0xE9. After a bad digit
    // the cursor has already moved, so the caller has to give up or restore it.
    bool readHex4(char32_t& value)
    {
        if (m_size - m_pos < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = m_data[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool readEscape(std::string& out)
    {
        if (atEnd())
            return false;
        const unsigned char c = m_data[m_pos++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(char(c));
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u': {
            char32_t unit = 0;
            if (!readHex4(unit))
                return false;
            // A lone surrogate reads as U+FFFD, as the server's own reader
            // does: its writer emits them for broken strings.
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                unit = 0xFFFD;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const size_t afterHigh = m_pos;
                char32_t low = 0;
                if (consume('\\') && consume('u') && readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits. For D83D and DE00 the offsets are 0x3D and
                    // 0x200, so the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    // Goes back to just after the high half, so that what follows is read again on
                    // its own. An ordinary escape there keeps its meaning, and a malformed one
                    // fails on the next round.
                    m_pos = afterHigh;
                    unit = 0xFFFD;
                }
            }
            appendUtf8(out, unit);
            return true;
        }
        default:
            return false;
        }
    }

    // One well-formed UTF-8 sequence (Unicode table 3-7), copied as is.
    bool readUtf8Sequence(std::string& out)
    {
        const unsigned char lead = peek();
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            // A second byte below A0 would be an overlong form of a character that fits in two
            // bytes.
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            // A second byte above 9F would encode a surrogate, which UTF-8 doesn't allow.
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            // Below 90 the character would fit in three bytes.
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            // Above 8F the code point would pass U+10FFFF.
            high = 0x8F;
        } else {
            // Continuation bytes, C0, C1 and F5 to FF can't begin a sequence.
            return false;
        }
        if (m_size - m_pos < length)
            return false;
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = m_data[m_pos + i];
            // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
            const unsigned char lo = i == 1 ? low : 0x80;
            const unsigned char hi = i == 1 ? high : 0xBF;
            if (next < lo || next > hi)
                return false;
        }
        out.append(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }

    // Expects the cursor on the opening quote, which it skips without a check. It appends to out,
    // so callers pass a string that is still empty.
    bool readString(std::string& out)
    {
        ++m_pos;
        while (true) {
            if (atEnd())
                return false;
            const unsigned char c = peek();
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c == '\\') {
                ++m_pos;
                if (!readEscape(out))
                    return false;
            } else if (c < 0x20) {
                // Control characters must be escaped, so a raw line break inside a string is an
                // error.
                return false;
            } else if (c < 0x80) {
                out.push_back(char(c));
                ++m_pos;
            } else if (!readUtf8Sequence(out)) {
                return false;
            }
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

std::optional<ExactJson> parseExactJson(QByteArrayView bytes)
{
    return Reader(bytes).document();
}

} // namespace vandril::logs::detail
