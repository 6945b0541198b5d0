/*
 * Checks the server address a user typed and keeps a local one in step with the port. The
 * functions trim the text and parse it strictly with QUrl; validation also takes the host from the
 * raw text, because its rules depend on how the host was written. localServerURLUpdate() builds on
 * isLocalServerURL(), so a remote address is never replaced.
 */
#include "service/server_url.h"

#include "service/launch_agent.h"
#include "service/service_paths.h"

#include <QRegularExpression>
#include <QStringList>

namespace vandril::service {

namespace {

// Spaces and tabs only: a URL typed with a trailing newline is not trimmed.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool isDottedIPv4(const QString& host)
{
    const QStringList pieces = host.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 4)
        return false;
    for (const QString& piece : pieces) {
        const auto number = parseDecimalInteger(piece);
        if (!number || *number < 0 || *number > 255)
            return false;
    }
    return true;
}

// The host exactly as written: the URL parser lower-cases host names, but
// "localhost" is matched case-sensitively.
QString writtenHost(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return {};
    QString authority = url.mid(schemeEnd + 3);
    const qsizetype authorityEnd = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (authorityEnd >= 0)
        authority.truncate(authorityEnd);
    // Without an @ the index is -1, and adding 1 keeps the whole authority.
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    // A bracketed IPv6 host contains colons itself, so it must be cut at the bracket before a
    // colon is taken for the start of the port.
    if (authority.startsWith(u'['))
        return authority.left(authority.indexOf(u']') + 1);
    const qsizetype portStart = authority.indexOf(u':');
    return QUrl::fromPercentEncoding((portStart >= 0 ? authority.left(portStart) : authority).toUtf8());
}

} // namespace

bool isValidServerURL(const QString& text)
{
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (url.host().isEmpty())
        return false;
    const QString host = writtenHost(trimSpacesAndTabs(text));
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || isDottedIPv4(host))
        return true;
    // At least one dot is required, and no label may begin or end with a hyphen. A bare name such
    // as "myserver" is therefore refused, as are "LOCALHOST" and bracketed IPv6 hosts.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    return hostName.match(host).hasMatch();
}

QUrl serverURLOrDefault(const QString& text)
{
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return QUrl(QString(kDefaultServerURL));
    return url;
}

bool isLocalServerURL(const QString& text)
{
    const QUrl url(trimSpacesAndTabs(text), QUrl::StrictMode);
    // This host comes from the parser in lower case, so "LOCALHOST" counts as local here although
    // isValidServerURL() refuses it. Scheme, port and path play no part.
    const QString host = url.host();
    return url.isValid() && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"));
}

std::optional<QString> localServerURLUpdate(const QString& current, qint64 port)
{
    if (!isLocalServerURL(current))
        return std::nullopt;
    // The address the server listens on, not "localhost": that name is tried
    // on ::1 first, where another user's program may be listening, and its
    // cookies are shared with every port.
    const QString local = QLatin1String("http://127.0.0.1:") + QString::number(port);
    if (local == current)
        return std::nullopt;
    return local;
}

} // namespace vandril::service
