// XML property lists, read with QXmlStreamReader: it pulls one token at a
// time and keeps no tree of its own, so the depth check below runs before
// anything deep is built.
#include "platform/property_list_readers.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <utility>

namespace vandril::platform::detail {

namespace {

Error invalid(const QString& why)
{
    return Error{QStringLiteral("The data is not a valid property list: %1").arg(why)};
}

// Decimal or 0x hexadecimal, with a sign; negative values down to the
// smallest 64-bit one, positive ones up to the largest unsigned one, kept as
// their two's complement like binary lists do.
std::optional<qlonglong> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.size() > 2 && text.front() == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    // toULongLong() would accept its own sign and blanks here.
    if (text.isEmpty() || !text.front().isLetterOrNumber())
        return std::nullopt;
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (!negative)
        return static_cast<qlonglong>(magnitude);
    if (magnitude > qulonglong(std::numeric_limits<qlonglong>::max()) + 1)
        return std::nullopt;
    return static_cast<qlonglong>(0 - magnitude);
}

// The value elements, told apart while the reader still points at the start
// tag; reading the text moves it past.
enum class Element { dict, array, yes, no, string, integer, real, date, data, unknown };

Element elementNamed(QStringView name)
{
    constexpr std::pair<QLatin1StringView, Element> kElements[] = {
        {QLatin1StringView("string"), Element::string}, {QLatin1StringView("dict"), Element::dict},
        {QLatin1StringView("array"), Element::array},   {QLatin1StringView("true"), Element::yes},
        {QLatin1StringView("false"), Element::no},      {QLatin1StringView("integer"), Element::integer},
        {QLatin1StringView("real"), Element::real},     {QLatin1StringView("date"), Element::date},
        {QLatin1StringView("data"), Element::data},
    };
    for (const auto& [text, element] : kElements) {
        if (name == text)
            return element;
    }
    return Element::unknown;
}

class XmlReader {
public:
    XmlReader(const QByteArray& bytes, const PropertyListLimits& limits)
        : m_xml(bytes)
        , m_budget(limits)
    {
    }

    Result<QVariant> read()
    {
        if (!nextElement())
            return failure(QStringLiteral("no value"));
        // The <plist> wrapper is usual but optional.
        const bool wrapped = m_xml.name() == QLatin1String("plist");
        if (wrapped && !nextElement())
            return failure(QStringLiteral("an empty <plist>"));
        QVariant root;
        if (auto error = readValue(1, root))
            return *error;
        if (wrapped && nextElement())
            return failure(QStringLiteral("more than one value in <plist>"));
        // Whatever follows must still be well-formed XML.
        while (!m_xml.atEnd() && !m_xml.hasError())
            m_xml.readNext();
        if (m_xml.hasError())
            return failure({});
        return root;
    }

private:
    Error failure(const QString& why)
    {
        if (m_xml.hasError())
            return invalid(QStringLiteral("%1 (line %2)").arg(m_xml.errorString()).arg(m_xml.lineNumber()));
        return invalid(why);
    }

    // Moves to the next start element among the current element's children
    // (true) or to the current element's end (false). Anything but blanks,
    // comments and processing instructions in between is an error.
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    m_xml.raiseError(QStringLiteral("text outside a value"));
                break;
            case QXmlStreamReader::DTD:
                // Entities a document declares for itself can expand far
                // beyond its size; property lists never declare any.
                if (!m_xml.entityDeclarations().isEmpty())
                    m_xml.raiseError(QStringLiteral("entity declarations are not allowed"));
                break;
            case QXmlStreamReader::EntityReference:
                m_xml.raiseError(QStringLiteral("unknown entity"));
                break;
            default:
                break;
            }
        }
        return false;
    }

    // The text of the current element, which must have no child elements.
    // Reading ends at the element's end.
    std::optional<QString> text()
    {
        QString value = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

    std::optional<Error> readValue(int depth, QVariant& out)
    {
        if (auto error = m_budget.takeValue(depth))
            return error;
        // The name is copied only for the message about an unknown one; the
        // rest are told apart without an allocation per value.
        const Element element = elementNamed(m_xml.name());
        if (element == Element::dict)
            return readDictionary(depth, out);
        if (element == Element::array)
            return readArray(depth, out);
        if (element == Element::yes || element == Element::no) {
            if (!text())
                return failure({});
            out = QVariant(element == Element::yes);
            return std::nullopt;
        }
        const QString unknownName = element == Element::unknown ? m_xml.name().toString() : QString();
        const std::optional<QString> content = text();
        if (!content)
            return failure({});
        if (element == Element::string) {
            if (auto error = takeString(*content))
                return error;
            out = QVariant(*content);
            return std::nullopt;
        }
        const QString trimmed = content->trimmed();
        if (element == Element::integer) {
            const auto value = parseInteger(trimmed);
            if (!value)
                return failure(QStringLiteral("\"%1\" is not an integer").arg(trimmed.left(40)));
            out = QVariant(*value);
            return std::nullopt;
        }
        if (element == Element::real) {
            bool ok = false;
            const double value = trimmed.toDouble(&ok);
            if (!ok)
                return failure(QStringLiteral("\"%1\" is not a real number").arg(trimmed.left(40)));
            out = QVariant(value);
            return std::nullopt;
        }
        if (element == Element::date) {
            const QDateTime when = QDateTime::fromString(trimmed, Qt::ISODate);
            if (!when.isValid() || !trimmed.endsWith(u'Z'))
                return failure(QStringLiteral("\"%1\" is not a UTC date").arg(trimmed.left(40)));
            out = QVariant(when.toUTC());
            return std::nullopt;
        }
        if (element == Element::data) {
            QByteArray encoded = content->toLatin1();
            encoded.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return failure(QStringLiteral("<data> that is not base64"));
            if (auto error = m_budget.takeText(decoded.decoded.size()))
                return error;
            out = QVariant(std::move(decoded.decoded));
            return std::nullopt;
        }
        return failure(QStringLiteral("unknown element <%1>").arg(unknownName.left(40)));
    }

    std::optional<Error> takeString(const QString& value)
    {
        if (auto error = m_budget.takeText(value.size()))
            return error;
        return refuseNul(value);
    }

    std::optional<Error> readArray(int depth, QVariant& out)
    {
        QVariantList list;
        while (nextElement()) {
            QVariant item;
            if (auto error = readValue(depth + 1, item))
                return error;
            list.append(std::move(item));
        }
        if (m_xml.hasError())
            return failure({});
        out = QVariant(std::move(list));
        return std::nullopt;
    }

    std::optional<Error> readDictionary(int depth, QVariant& out)
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key"))
                return failure(QStringLiteral("a dictionary value without a key"));
            const std::optional<QString> key = text();
            if (!key)
                return failure({});
            if (auto error = takeString(*key))
                return error;
            if (!nextElement())
                return failure(QStringLiteral("the key \"%1\" has no value").arg(key->left(40)));
            QVariant value;
            if (auto error = readValue(depth + 1, value))
                return error;
            map.insert(*key, std::move(value));
        }
        if (m_xml.hasError())
            return failure({});
        out = QVariant(std::move(map));
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    PropertyListBudget m_budget;
};

} // namespace

Result<QVariant> readXmlPropertyList(const QByteArray& bytes, const PropertyListLimits& limits)
{
    return XmlReader(bytes, limits).read();
}

} // namespace vandril::platform::detail
