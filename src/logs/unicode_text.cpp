#include "logs/unicode_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

#include <simdjson.h>
#include <unicode/ustring.h>

namespace vandril::logs {

namespace {

constexpr char16_t replacementCharacter = 0xFFFD;

bool startsWithByteOrderMark(QByteArrayView bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
}

bool inRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Only for text that is not plain valid UTF-8; Qt's own decoder is much
// faster but replaces each byte of a truncated sequence separately and drops a
// leading byte order mark.
QString decodeSlowly(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            secondLow = 0xA0;
        } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            secondHigh = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            secondLow = 0x90;
        } else if (inRange(lead, 0xF1, 0xF3)) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            secondHigh = 0x8F;
        } else {
            text.append(QChar(replacementCharacter));
            ++i;
            continue;
        }
        char32_t codePoint = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        int taken = 1;
        for (; taken < length; ++taken) {
            if (i + taken >= size)
                break;
            const unsigned char next = data[i + taken];
            const bool fits = taken == 1 ? inRange(next, secondLow, secondHigh) : inRange(next, 0x80, 0xBF);
            if (!fits)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (taken < length) {
            // The bytes taken so far are the maximal subpart; the byte that
            // broke the sequence starts the next one.
            text.append(QChar(replacementCharacter));
            i += taken;
            continue;
        }
        // Appended unit by unit: QString::fromUcs4 would drop a U+FEFF.
        if (codePoint < 0x10000) {
            text.append(QChar(char16_t(codePoint)));
        } else {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        }
        i += length;
    }
    return text;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes)
{
    if (!startsWithByteOrderMark(bytes) && simdjson::validate_utf8(bytes.data(), size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    return decodeSlowly(bytes);
}

QString withVisibleBidiControls(QString text)
{
    // Looked for before writing, so a line without any is returned as it is
    // and never copied.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && !isBidiControl(units[i]))
        ++i;
    if (i == size)
        return text;
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (; i < size; ++i) {
        if (isBidiControl(out[i]))
            out[i] = replacementCharacter;
    }
    return text;
}

QString fullLowercase(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    bool hasUpperAscii = false;
    bool isAscii = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80) {
            isAscii = false;
            break;
        }
        hasUpperAscii |= (unit >= u'A' && unit <= u'Z');
    }
    if (isAscii) {
        if (!hasUpperAscii)
            return text;
        QString lower(size, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(lower.data());
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            out[i] = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
        }
        return lower;
    }

    // ICU's root-locale mapping is the untailored full mapping, including the
    // context rule for final sigma that QString::toLower() leaves out.
    if (size > std::numeric_limits<int32_t>::max() / 2)
        return text.toLower();
    QString lower(size + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar*>(lower.data()), int32_t(lower.size()), units, int32_t(size), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lower.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(lower.data()), int32_t(lower.size()), units, int32_t(size), "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    lower.resize(length);
    return lower;
}

std::optional<qsizetype> graphemePrefixLength(const QString& text, int count)
{
    if (count <= 0)
        return 0;
    // Between two ASCII characters the only cluster that spans more than one
    // code unit is CR LF, and only a non-ASCII mark can extend the last
    // character; so an ASCII run one longer than asked settles it at once.
    const qsizetype probe = std::min<qsizetype>(text.size(), qsizetype(count) + 1);
    bool simple = true;
    for (qsizetype i = 0; i < probe; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit >= 0x80 || (unit == u'\r' && i + 1 < probe && text.at(i + 1) == u'\n')) {
            simple = false;
            break;
        }
    }
    if (simple)
        return text.size() >= count ? std::optional<qsizetype>(count) : std::nullopt;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int i = 0; i < count; ++i) {
        position = finder.toNextBoundary();
        if (position < 0)
            return std::nullopt;
    }
    return position;
}

} // namespace vandril::logs
