#include "updates/appcast.h"

#include <QCoreApplication>
#include <QStringView>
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

// Feeds list a few releases in a few kilobytes; these bound what a hostile
// or broken feed server can make a check cost.
constexpr qsizetype kMaxFeedBytes = 1024 * 1024;
constexpr int kMaxFeedDepth = 32;
// Every item's version is compared with the newest so far; real versions are
// a few characters, and a huge one would make each comparison slow.
constexpr qsizetype kMaxVersionLength = 100;

bool isVersionName(QStringView name)
{
    return name == QLatin1String("version");
}

bool isShortVersionName(QStringView name)
{
    return name == QLatin1String("shortVersionString");
}

// The children of <item> whose text the feed reader keeps.
enum class Field { none, title, link, version, shortVersion };

Field fieldNamed(QStringView name)
{
    if (name == QLatin1String("title"))
        return Field::title;
    if (name == QLatin1String("link"))
        return Field::link;
    if (isVersionName(name))
        return Field::version;
    if (isShortVersionName(name))
        return Field::shortVersion;
    return Field::none;
}

// One <item> as it is read, element by element.
struct ItemInProgress {
    AppcastItem item;
    QUrl enclosure;
    int depth = 0;

    void readEnclosure(const QXmlStreamAttributes& attributes)
    {
        for (const QXmlStreamAttribute& attribute : attributes) {
            const QStringView attributeName = attribute.name();
            if (attributeName == QLatin1String("url"))
                enclosure = webLink(attribute.value().toString());
            else if (isVersionName(attributeName) && item.version.isEmpty())
                item.version = attribute.value().trimmed().toString();
            else if (isShortVersionName(attributeName) && item.shortVersion.isEmpty())
                item.shortVersion = attribute.value().trimmed().toString();
        }
    }

    void store(Field field, const QString& text)
    {
        switch (field) {
        case Field::title:
            item.title = text.trimmed();
            break;
        case Field::link:
            item.link = webLink(text);
            break;
        case Field::version:
            item.version = text.trimmed();
            break;
        case Field::shortVersion:
            item.shortVersion = text.trimmed();
            break;
        case Field::none:
            break;
        }
    }

    AppcastItem finish()
    {
        if (item.link.isEmpty())
            item.link = enclosure;
        if (item.shortVersion.isEmpty())
            item.shortVersion = item.version;
        if (item.version.size() > kMaxVersionLength)
            item.version.clear();
        return std::move(item);
    }
};

// The part of a dotted version before its first dot, taken off the front of
// `rest`; `last` is set with the final part, which may be empty ("1." ends
// with one, and "" is one).
QStringView nextVersionPart(QStringView& rest, bool& last)
{
    const qsizetype dot = rest.indexOf(u'.');
    if (dot < 0) {
        last = true;
        return rest;
    }
    const QStringView part = rest.first(dot);
    rest = rest.sliced(dot + 1);
    return part;
}

} // namespace

Result<AppcastItem> newestAppcastItem(const QByteArray& xml)
{
    if (xml.size() > kMaxFeedBytes)
        return Error{
            QCoreApplication::translate("Appcast", "The update feed is larger than %1 bytes.").arg(kMaxFeedBytes)};
    // One flat pass over the tokens: nothing here recurses, whatever the
    // nesting, and the depth is checked as elements open.
    QXmlStreamReader reader(xml);
    std::optional<AppcastItem> newest;
    std::optional<ItemInProgress> current;
    Field field = Field::none;
    int fieldDepth = 0;
    QString text;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxFeedDepth) {
                reader.raiseError(
                    QCoreApplication::translate("Appcast", "elements nest deeper than %1 levels").arg(kMaxFeedDepth));
                break;
            }
            if (!current) {
                if (reader.name() == QLatin1String("item")) {
                    current.emplace();
                    current->depth = depth;
                }
            } else if (field == Field::none && depth == current->depth + 1) {
                if (reader.name() == QLatin1String("enclosure"))
                    current->readEnclosure(reader.attributes());
                field = fieldNamed(reader.name());
                fieldDepth = depth;
                text.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // A field's text includes that of any elements inside it.
            if (field != Field::none)
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (field != Field::none && depth == fieldDepth) {
                current->store(field, text);
                field = Field::none;
            } else if (current && depth == current->depth) {
                AppcastItem item = current->finish();
                current.reset();
                if (!item.version.isEmpty() && (!newest || compareVersions(item.version, newest->version) > 0))
                    newest = std::move(item);
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return Error{
            QCoreApplication::translate("Appcast", "The update feed is not readable: %1").arg(reader.errorString())};
    if (!newest)
        return Error{QCoreApplication::translate("Appcast", "The update feed lists no release.")};
    return *newest;
}

int compareVersions(const QString& left, const QString& right)
{
    // Every item of a feed is compared with the newest so far, so the parts
    // are read in place rather than split into a list of copies.
    QStringView a = QStringView(left).trimmed();
    QStringView b = QStringView(right).trimmed();
    bool aDone = false;
    bool bDone = false;
    while (!aDone || !bDone) {
        const QStringView x = aDone ? QStringView(u"0") : nextVersionPart(a, aDone);
        const QStringView y = bDone ? QStringView(u"0") : nextVersionPart(b, bDone);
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
