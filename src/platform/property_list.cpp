#include "platform/property_list.h"

#include "platform/property_list_readers.h"

#include <QDateTime>

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace vandril::platform {

namespace {

using detail::kPlistEpochOffsetSeconds;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Whether XML can hold `text`: no control characters but tab and line
// breaks, no unpaired surrogates, no U+FFFE or U+FFFF. A list holding others
// could be written, but never read back.
bool isXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool allowed = c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE);
        if (!allowed)
            return false;
    }
    return true;
}

Result<QByteArray> xmlText(const QString& text)
{
    if (!isXmlText(text))
        return Error{QStringLiteral("Cannot store text with control characters in a property list")};
    return text.toUtf8();
}

Result<PlistPtr> fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::Double:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        const auto text = xmlText(value.toString());
        if (!text)
            return text.error();
        return PlistPtr(plist_new_string(text.value().constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffsetSeconds * 1000;
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
            return Error{QStringLiteral("Date out of range for a property list")};
        // XML dates hold whole seconds; given a fraction, the library rounds
        // dates before 2001 up to the next second instead of down.
        return PlistPtr(plist_new_date(static_cast<int32_t>(sec), 0));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            auto child = fromVariant(item);
            if (!child)
                return child.error();
            plist_array_append_item(array.get(), std::move(child).value().release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto key = xmlText(it.key());
            if (!key)
                return key.error();
            auto child = fromVariant(it.value());
            if (!child)
                return child.error();
            plist_dict_set_item(dict.get(), key.value().constData(), std::move(child).value().release());
        }
        return dict;
    }
    default:
        return Error{QStringLiteral("Cannot store a value of type %1 in a property list")
                         .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "invalid"))};
    }
}

} // namespace

namespace detail {

std::optional<Error> PropertyListBudget::takeValue(int depth)
{
    if (depth > m_limits.maxDepth)
        return Error{QStringLiteral("The property list nests deeper than %1 levels").arg(m_limits.maxDepth)};
    if (++m_values > m_limits.maxValues)
        return Error{QStringLiteral("The property list holds more than %1 values").arg(m_limits.maxValues)};
    return std::nullopt;
}

std::optional<Error> PropertyListBudget::takeText(qint64 bytes)
{
    m_textBytes += bytes;
    if (bytes > m_limits.maxTextBytes || m_textBytes > m_limits.maxTextBytes)
        return Error{QStringLiteral("The property list holds more than %1 bytes of text and data").arg(m_limits.maxTextBytes)};
    return std::nullopt;
}

bool PropertyListBudget::takeAll(int deepest, qint64 values, qint64 textBytes)
{
    // Counts only grow, so if the totals fit, every step on the way did.
    if (deepest > m_limits.maxDepth || values > m_limits.maxValues - m_values
        || textBytes > m_limits.maxTextBytes - m_textBytes)
        return false;
    m_values += values;
    m_textBytes += textBytes;
    return true;
}

std::optional<Error> refuseNul(QStringView text)
{
    if (text.contains(QChar(u'\0')))
        return Error{QStringLiteral("The property list holds a string with a NUL character")};
    return std::nullopt;
}

} // namespace detail

Result<QVariant> readPropertyList(const QByteArray& bytes, const PropertyListLimits& limits)
{
    if (bytes.isEmpty())
        return Error{QStringLiteral("The property list is empty")};
    if (bytes.size() > limits.maxBytes)
        return Error{QStringLiteral("The property list is larger than %1 bytes").arg(limits.maxBytes)};
    // The library's own reader expands shared values of binary lists without
    // bound, recurses once per level in both formats and aborts on a NUL in
    // a string; these readers bound all of that. The library still writes.
    if (bytes.startsWith("bplist"))
        return detail::readBinaryPropertyList(bytes, limits);
    return detail::readXmlPropertyList(bytes, limits);
}

Result<QByteArray> writeXmlPropertyList(const QVariant& value)
{
    auto node = fromVariant(value);
    if (!node)
        return node.error();
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.value().get(), &xml, &length);
    if (!xml)
        return Error{QStringLiteral("The property list could not be serialised")};
    QByteArray out(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    // The library writes a carriage return as it is, which XML reads back as
    // a line feed; only text holds one, the layout uses line feeds.
    out.replace('\r', "&#13;");
    return out;
}

} // namespace vandril::platform
