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

// ICU replaces each maximal ill-formed subsequence with one U+FFFD and, being
// a string function rather than a converter, keeps a leading byte order mark;
// Qt's decoder does neither. Each input byte gives at most one UTF-16 unit.
QString decodeCarefully(QByteArrayView bytes)
{
    constexpr qsizetype chunkLimit = std::numeric_limits<int32_t>::max();
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<UChar*>(text.data());
    qsizetype written = 0;
    for (QByteArrayView rest = bytes; !rest.isEmpty();) {
        qsizetype chunk = rest.size();
        if (chunk > chunkLimit) {
            // No sequence spans a cut before a byte that is not a
            // continuation byte, nor one after three continuation bytes.
            chunk = chunkLimit;
            for (qsizetype at = chunkLimit; at > chunkLimit - 4; --at) {
                if ((static_cast<unsigned char>(rest[at]) & 0xC0) != 0x80) {
                    chunk = at;
                    break;
                }
            }
        }
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out + written, int32_t(std::min(text.size() - written, chunkLimit)), &length, rest.data(),
                             int32_t(chunk), replacementCharacter, nullptr, &status);
        if (U_FAILURE(status))
            return QString::fromUtf8(bytes);
        written += length;
        rest = rest.sliced(chunk);
    }
    text.truncate(written);
    return text;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes)
{
    if (!startsWithByteOrderMark(bytes) && simdjson::validate_utf8(bytes.data(), size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    return decodeCarefully(bytes);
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
