/*
 * Polls the server's update endpoint and turns its replies into calls on the updater. Each pass of
 * triggerCheck fetches the endpoint, reads the body with readTriggerReply and hands the reply to
 * apply. The channel is not pushed to the updater: it is stored here and read back through
 * feedURLString when the updater asks its delegate for the address, so it must be set before a
 * check starts.
 */
#include "updates/update_controller.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "service/service_paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace vandril::updates {

using platform::detach;


std::optional<QString> validFeedHost(const QString& text)
{
    if (text.isEmpty() || text != text.trimmed())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // Anything QUrl had to reinterpret (a path, a query, stray characters)
    // does not survive the round trip.
    if (url.authority(QUrl::FullyEncoded).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Returns QUrl's form, with the host in lower case, rather than the text as typed. A name with
    // non-ASCII letters has already failed the comparison, because its encoded form is punycode.
    return url.authority(QUrl::FullyEncoded);
}

QString feedURLString(const QString& host, const QString& channel)
{
    const QLatin1StringView name = channel == QLatin1String("beta") ? QLatin1StringView("appcast-beta")
                                                                    : QLatin1StringView("appcast");
    return QLatin1String("https://") + host + QLatin1String("/app/v1/") + name + QLatin1String("-intel.xml");
}

QUrl triggerURL(const QUrl& serverURL)
{
    QUrl url = serverURL;
    QString path = url.path();
    // A server at /panel or /panel/ gives /panel/api/v1/meta/update, and one without a path gives
    // /api/v1/meta/update.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QLatin1String("api/v1/meta/update"));
    return url;
}

TriggerReply readTriggerReply(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject top = document.isObject() ? document.object() : QJsonObject{};
    const QJsonValue data = top.value(QLatin1String("data"));
    // Accepts the fields at the top level or wrapped in "data"; once "data" is an object, fields
    // beside it are ignored.
    const QJsonObject payload = data.isObject() ? data.toObject() : top;

    TriggerReply reply;
    if (const QJsonValue channel = payload.value(QLatin1String("channel")); channel.isString())
        reply.channel = channel.toString();
    const QJsonValue automatic = payload.value(QLatin1String("autoUpdateEnabled"));
    // Only a JSON true counts. A missing field, 1 or "true" reads as false, so a 200 reply with an
    // unreadable body switches automatic checks off, while the channel stays as it was.
    reply.autoUpdateEnabled = automatic.isBool() && automatic.toBool();
    const QJsonValue apply = payload.value(QLatin1String("applyRequested"));
    reply.applyRequested = apply.isBool() && apply.toBool();
    return reply;
}

UpdateController::UpdateController(UpdateEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    Q_ASSERT(m_env.serverURL && m_env.dataDirectory && m_env.makeUpdater && m_env.http && m_env.clock);
    // The factory gets the controller while m_updater is still null, so it may ask for
    // feedURLString but must not call automaticChecks or checkForUpdates.
    m_updater = m_env.makeUpdater(*this);
    Q_ASSERT(m_updater);
    // The server decides; until it has answered, nothing happens by itself.
    m_updater->setAutomaticallyChecksForUpdates(false);
    m_updater->setAutomaticallyDownloadsUpdates(false);
    // Started last, since apply uses m_updater.
    if (m_env.startTriggerLoop)
        detach(platform::everyIntervalWhileAlive(*m_env.clock, kTriggerInterval, this, [this] { return triggerCheck(); }));
}

UpdateController::~UpdateController() = default;

bool UpdateController::automaticChecks() const
{
    return m_updater->automaticallyChecksForUpdates();
}

QString UpdateController::feedURLString() const
{
    // Qualified because this member hides the free function of the same name.
    return updates::feedURLString(m_env.feedHost, m_channel);
}

void UpdateController::updaterWillRelaunchApplication()
{
    // The next launch restarts the service when it finds the marker.
    const QString marker = service::ServicePaths::restartMarker(m_env.dataDirectory());
    // The marker is an empty file whose presence is the message. Failures are ignored here.
    [[maybe_unused]] auto folder = platform::files::createDirectories(QFileInfo(marker).path());
    [[maybe_unused]] auto written = platform::files::writeFile(marker, {});
}

void UpdateController::checkForUpdates()
{
    if (m_env.activateApplication)
        m_env.activateApplication();
    m_updater->checkForUpdates();
}

QCoro::Task<> UpdateController::triggerCheck()
{
    QPointer<UpdateController> self(this);
    platform::HttpClient* http = m_env.http;
    const QUrl url = triggerURL(m_env.serverURL());
    const auto response = co_await http->get(url, m_env.requestTimeout);
    // The controller may be gone after the wait, so it is tested before apply. A failed request
    // changes nothing, unlike a reply that says false.
    if (!self || !response || response->status != 200)
        co_return;
    apply(readTriggerReply(response->body));
}

void UpdateController::apply(const TriggerReply& reply)
{
    if (reply.channel && *reply.channel != m_channel) {
        m_channel = *reply.channel;
        Q_EMIT channelChanged(m_channel);
    }
    // Compared first because the same reply can come every 5 seconds; the updater and the signal's
    // listeners hear only of changes.
    if (reply.autoUpdateEnabled != m_updater->automaticallyChecksForUpdates()) {
        m_updater->setAutomaticallyChecksForUpdates(reply.autoUpdateEnabled);
        Q_EMIT automaticChecksChanged(reply.autoUpdateEnabled);
    }
    if (!reply.applyRequested)
        return;
    const auto now = m_env.clock->now();
    // After a request acted on at 0 seconds, repeats up to and including 60 are dropped; with
    // passes every 5 seconds, a request still set acts again at 65.
    if (m_lastTriggeredAt && now - *m_lastTriggeredAt <= kApplyRequestGuard)
        return;
    m_lastTriggeredAt = now;
    // The result is ignored; if the file stays, the guard above still limits repeats.
    [[maybe_unused]] auto removed = platform::files::removeFile(service::ServicePaths::updateRequest(m_env.dataDirectory()));
    Q_EMIT updateCheckTriggered();
    checkForUpdates();
}

} // namespace vandril::updates
