#include "updates/appcast.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

namespace vandril::updates {

namespace {

// The feed is fetched from the network: only links a browser may open
// safely reach the user.
QUrl webLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ? url : QUrl{};
}

bool isVersionName(QStringView name)
{
    return name == QLatin1String("version");
}

bool isShortVersionName(QStringView name)
{
    return name == QLatin1String("shortVersionString");
}

AppcastItem readItem(QXmlStreamReader& reader)
{
    AppcastItem item;
    QUrl enclosure;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("title")) {
            item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("link")) {
            item.link = webLink(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (isVersionName(name)) {
            item.version = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isShortVersionName(name)) {
            item.shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("enclosure")) {
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const QStringView attributeName = attribute.name();
                if (attributeName == QLatin1String("url"))
                    enclosure = webLink(attribute.value().toString());
                else if (isVersionName(attributeName) && item.version.isEmpty())
                    item.version = attribute.value().trimmed().toString();
                else if (isShortVersionName(attributeName) && item.shortVersion.isEmpty())
                    item.shortVersion = attribute.value().trimmed().toString();
            }
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (item.link.isEmpty())
        item.link = enclosure;
    if (item.shortVersion.isEmpty())
        item.shortVersion = item.version;
    return item;
}

} // namespace

Result<AppcastItem> newestAppcastItem(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    std::optional<AppcastItem> newest;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("item"))
            continue;
        AppcastItem item = readItem(reader);
        if (item.version.isEmpty())
            continue;
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = std::move(item);
    }
    if (reader.hasError())
        return Error{QStringLiteral("The update feed is not readable: %1").arg(reader.errorString())};
    if (!newest)
        return Error{QStringLiteral("The update feed lists no release.")};
    return *newest;
}

int compareVersions(const QString& left, const QString& right)
{
    const QStringList a = left.trimmed().split(QLatin1Char('.'));
    const QStringList b = right.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = a.value(i, QStringLiteral("0"));
        const QString y = b.value(i, QStringLiteral("0"));
        bool xNumber = false;
        bool yNumber = false;
        const qulonglong xValue = x.toULongLong(&xNumber);
        const qulonglong yValue = y.toULongLong(&yNumber);
        if (xNumber && yNumber) {
            if (xValue != yValue)
                return xValue < yValue ? -1 : 1;
            continue;
        }
        // A number sorts after text: 1.0 is newer than 1.0-beta1, whose
        // second part "0-beta1" is text.
        if (xNumber != yNumber)
            return xNumber ? 1 : -1;
        if (const int order = x.compare(y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace vandril::updates
