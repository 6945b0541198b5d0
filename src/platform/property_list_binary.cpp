// Binary property lists ("bplist00"): a header, the objects, a table of their
// offsets and a 32-byte trailer. Containers refer to other objects by index,
// so one object may be shared by many containers, or contain itself; every
// use is counted against the budget and the depth bounds the recursion.
// A shared container is built once and its counts charged again at each
// further use, so a small file cannot make the reader build the same
// dictionary thousands of times.
#include "platform/property_list_readers.h"

#include <QDateTime>
#include <QHash>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vandril::platform::detail {

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;

Error malformed(const char* why)
{
    return Error{QStringLiteral("The binary property list is damaged: %1").arg(QLatin1String(why))};
}

class BinaryReader {
public:
    BinaryReader(QByteArrayView bytes, const PropertyListLimits& limits) : m_bytes(bytes), m_budget(limits) {}

    Result<QVariant> read()
    {
        if (!m_bytes.startsWith("bplist00"))
            return Error{QStringLiteral("The binary property list has a version this reader does not know")};
        const qint64 size = m_bytes.size();
        if (size < kHeaderSize + kTrailerSize + 2)
            return malformed("too short");
        const qint64 trailer = size - kTrailerSize;
        m_offsetSize = static_cast<int>(byteAt(trailer + 6));
        m_refSize = static_cast<int>(byteAt(trailer + 7));
        const quint64 count = unsignedAt(trailer + 8, 8);
        const quint64 top = unsignedAt(trailer + 16, 8);
        const quint64 tableStart = unsignedAt(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return malformed("bad integer sizes in the trailer");
        // Objects lie between the header and the offset table, the table
        // between the objects and the trailer.
        if (tableStart <= quint64(kHeaderSize) || tableStart > quint64(trailer))
            return malformed("the offset table is out of place");
        if (count == 0 || count > (quint64(trailer) - tableStart) / quint64(m_offsetSize))
            return malformed("the offset table does not fit");
        if (top >= count)
            return malformed("the top object does not exist");
        m_objectsEnd = static_cast<qint64>(tableStart);
        m_count = count;
        QVariant root;
        if (auto error = readObject(top, 1, root))
            return *error;
        return root;
    }

private:
    [[nodiscard]] quint8 byteAt(qint64 at) const { return static_cast<quint8>(m_bytes[at]); }

    // Big-endian unsigned integer of `width` bytes; the caller has checked
    // that they are inside the data.
    [[nodiscard]] quint64 unsignedAt(qint64 at, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | byteAt(at + i);
        return value;
    }

    // Whether `length` bytes from `at` lie within the objects.
    [[nodiscard]] bool fits(qint64 at, quint64 length) const
    {
        return at <= m_objectsEnd && length <= quint64(m_objectsEnd - at);
    }

    std::optional<Error> objectOffset(quint64 ref, qint64& offset) const
    {
        if (ref >= m_count)
            return malformed("a reference to a missing object");
        const quint64 at = unsignedAt(m_objectsEnd + static_cast<qint64>(ref) * m_offsetSize, m_offsetSize);
        if (at < quint64(kHeaderSize) || at >= quint64(m_objectsEnd))
            return malformed("an object outside the object area");
        offset = static_cast<qint64>(at);
        return std::nullopt;
    }

    // The element count of a container, string or data whose marker is at
    // `at`: the low nibble, or an integer object after the marker when the
    // nibble is 0xF. `position` moves past what was read.
    std::optional<Error> countAfterMarker(qint64 at, quint64& count, qint64& position) const
    {
        const quint8 nibble = byteAt(at) & 0x0F;
        position = at + 1;
        if (nibble != 0x0F) {
            count = nibble;
            return std::nullopt;
        }
        if (!fits(position, 1))
            return malformed("a count past the end");
        const quint8 marker = byteAt(position);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return malformed("a count that is not a small integer");
        const int width = 1 << (marker & 0x0F);
        if (!fits(position + 1, width))
            return malformed("a count past the end");
        count = unsignedAt(position + 1, width);
        position += 1 + width;
        return std::nullopt;
    }

    std::optional<Error> readString(qint64 at, bool utf16, QString& out)
    {
        quint64 length = 0;
        qint64 position = 0;
        if (auto error = countAfterMarker(at, length, position))
            return error;
        const quint64 unit = utf16 ? 2 : 1;
        if (length > quint64(m_objectsEnd) / unit || !fits(position, length * unit))
            return malformed("a string past the end");
        const qint64 bytes = static_cast<qint64>(length * unit);
        if (auto error = m_budget.takeText(bytes))
            return error;
        // A key or string shared by many containers is decoded once; each
        // use still counts against the budget above, and every use after
        // the first shares the text instead of copying it.
        DecodedString& decoded = m_decoded[static_cast<quint64>(at) % m_decoded.size()];
        if (decoded.at == at) {
            out = decoded.text;
            return std::nullopt;
        }
        if (utf16) {
            out.resize(static_cast<qsizetype>(length));
            for (qsizetype i = 0; i < out.size(); ++i)
                out[i] = QChar(static_cast<char16_t>(unsignedAt(position + 2 * i, 2)));
        } else {
            // Written as ASCII; other bytes are taken as UTF-8, as the
            // library did before.
            out = QString::fromUtf8(m_bytes.sliced(position, bytes));
        }
        if (auto error = refuseNul(out))
            return error;
        decoded = DecodedString{at, out};
        return std::nullopt;
    }

    // Checks that `count` references from `position` lie within the objects;
    // they are read one at a time by refAt(), so a long list costs nothing
    // before the budget has had its say.
    std::optional<Error> checkRefs(qint64 position, quint64 count) const
    {
        if (count > quint64(m_objectsEnd) / quint64(m_refSize) || !fits(position, count * quint64(m_refSize)))
            return malformed("a container past the end");
        return std::nullopt;
    }

    [[nodiscard]] quint64 refAt(qint64 position, quint64 index) const
    {
        return unsignedAt(position + static_cast<qint64>(index) * m_refSize, m_refSize);
    }

    std::optional<Error> readKey(quint64 ref, QString& key)
    {
        qint64 at = 0;
        if (auto error = objectOffset(ref, at))
            return error;
        const quint8 type = byteAt(at) >> 4;
        if (type != 0x5 && type != 0x6)
            return malformed("a dictionary key that is not a string");
        return readString(at, type == 0x6, key);
    }

    std::optional<Error> readObject(quint64 ref, int depth, QVariant& out)
    {
        if (auto error = m_budget.takeValue(depth))
            return error;
        m_deepest = std::max(m_deepest, depth);
        qint64 at = 0;
        if (auto error = objectOffset(ref, at))
            return error;
        const quint8 marker = byteAt(at);
        const quint8 nibble = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker != 0x08 && marker != 0x09)
                return malformed("an unknown object");
            out = QVariant(marker == 0x09);
            return std::nullopt;
        case 0x1: {
            // 1, 2, 4 or 8 bytes; 16-byte integers hold 64-bit values in
            // their low half.
            if (nibble > 4)
                return malformed("an integer of unknown size");
            const int width = 1 << nibble;
            if (!fits(at + 1, width))
                return malformed("an integer past the end");
            const int used = std::min(width, 8);
            // Eight bytes are two's complement; as before, values past the
            // signed range wrap.
            out = QVariant(static_cast<qlonglong>(unsignedAt(at + 1 + width - used, used)));
            return std::nullopt;
        }
        case 0x2: {
            double value = 0;
            if (auto error = readReal(at, nibble, value))
                return error;
            out = QVariant(value);
            return std::nullopt;
        }
        case 0x3: {
            double seconds = 0;
            if (marker != 0x33 || readReal(at, 3, seconds))
                return malformed("a date of unknown size");
            // Dates a 32-bit count of seconds can hold, as before.
            if (!std::isfinite(seconds) || seconds < double(std::numeric_limits<qint32>::min())
                || seconds > double(std::numeric_limits<qint32>::max()))
                return malformed("a date out of range");
            const qint64 ms = std::llround(seconds * 1000) + kPlistEpochOffsetSeconds * 1000;
            out = QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
            return std::nullopt;
        }
        case 0x4: {
            quint64 length = 0;
            qint64 position = 0;
            if (auto error = countAfterMarker(at, length, position))
                return error;
            if (!fits(position, length))
                return malformed("data past the end");
            if (auto error = m_budget.takeText(static_cast<qint64>(length)))
                return error;
            out = QVariant(m_bytes.sliced(position, static_cast<qsizetype>(length)).toByteArray());
            return std::nullopt;
        }
        case 0x5:
        case 0x6: {
            QString text;
            if (auto error = readString(at, (marker >> 4) == 0x6, text))
                return error;
            out = QVariant(text);
            return std::nullopt;
        }
        case 0x8: {
            if (nibble > 7 || !fits(at + 1, nibble + 1))
                return malformed("a UID of unknown size");
            out = QVariant(static_cast<qlonglong>(unsignedAt(at + 1, nibble + 1)));
            return std::nullopt;
        }
        case 0xA:
        case 0xD:
            return readContainer(at, depth, out);
        default:
            return malformed("an unknown object");
        }
    }

    std::optional<Error> readReal(qint64 at, quint8 nibble, double& value) const
    {
        if (nibble == 2 && fits(at + 1, 4)) {
            const auto bits = static_cast<quint32>(unsignedAt(at + 1, 4));
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            value = f;
            return std::nullopt;
        }
        if (nibble == 3 && fits(at + 1, 8)) {
            const quint64 bits = unsignedAt(at + 1, 8);
            std::memcpy(&value, &bits, sizeof value);
            return std::nullopt;
        }
        return malformed("a real of unknown size");
    }

    // An array or dictionary whose own value is already counted at `depth`.
    std::optional<Error> readContainer(qint64 at, int depth, QVariant& out)
    {
        if (const auto built = m_built.constFind(at); built != m_built.cend()) {
            // Charged as if read again; when that would be refused, it is
            // read again, so the refusal is the one a reader without this
            // cache would give.
            if (m_budget.takeAll(depth + built->deeper, built->values, built->textBytes)) {
                m_deepest = std::max(m_deepest, depth + built->deeper);
                out = built->value;
                return std::nullopt;
            }
        }
        const qint64 values = m_budget.values();
        const qint64 textBytes = m_budget.textBytes();
        const int deepestAround = std::exchange(m_deepest, depth);
        const bool array = (byteAt(at) >> 4) == 0xA;
        std::optional<Error> error = array ? readArray(at, depth, out) : readDictionary(at, depth, out);
        if (!error) {
            m_built.insert(at, BuiltContainer{out, m_deepest - depth, m_budget.values() - values,
                                              m_budget.textBytes() - textBytes});
        }
        m_deepest = std::max(deepestAround, m_deepest);
        return error;
    }

    std::optional<Error> readArray(qint64 at, int depth, QVariant& out)
    {
        quint64 count = 0;
        qint64 position = 0;
        if (auto error = countAfterMarker(at, count, position))
            return error;
        if (auto error = checkRefs(position, count))
            return error;
        QVariantList list;
        for (quint64 i = 0; i < count; ++i) {
            QVariant item;
            if (auto error = readObject(refAt(position, i), depth + 1, item))
                return error;
            list.append(std::move(item));
        }
        out = QVariant(std::move(list));
        return std::nullopt;
    }

    std::optional<Error> readDictionary(qint64 at, int depth, QVariant& out)
    {
        quint64 count = 0;
        qint64 position = 0;
        if (auto error = countAfterMarker(at, count, position))
            return error;
        if (count > std::numeric_limits<quint64>::max() / 2)
            return malformed("a dictionary past the end");
        if (auto error = checkRefs(position, count * 2))
            return error;
        // All the keys' references, then all the values'.
        QVariantMap map;
        for (quint64 i = 0; i < count; ++i) {
            QString key;
            if (auto error = readKey(refAt(position, i), key))
                return error;
            QVariant value;
            if (auto error = readObject(refAt(position, count + i), depth + 1, value))
                return error;
            map.insert(key, std::move(value));
        }
        out = QVariant(std::move(map));
        return std::nullopt;
    }

    // Strings decoded so far, by where their marker sits; one slot each for
    // a handful of offsets, so the cache never allocates.
    struct DecodedString {
        qint64 at = -1;
        QString text;
    };

    // A container read whole, with what it cost below its own value: how
    // many levels it reaches below itself, its values and its text.
    struct BuiltContainer {
        QVariant value;
        int deeper = 0;
        qint64 values = 0;
        qint64 textBytes = 0;
    };

    QByteArrayView m_bytes;
    PropertyListBudget m_budget;
    QHash<qint64, BuiltContainer> m_built;
    // The deepest value taken so far within the container being read.
    int m_deepest = 0;
    std::array<DecodedString, 16> m_decoded;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    qint64 m_objectsEnd = 0;
};

} // namespace

Result<QVariant> readBinaryPropertyList(QByteArrayView bytes, const PropertyListLimits& limits)
{
    return BinaryReader(bytes, limits).read();
}

} // namespace vandril::platform::detail
