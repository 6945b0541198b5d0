#include "platform/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

namespace vandril::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A service that does not answer within this is taken for none at all.
constexpr int kCallTimeoutMs = 5000;

// The "image-data" hint: width, height, bytes per row, alpha, bits per
// sample, samples per pixel, then the pixels as RGBA bytes.
QVariant imageData(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    argument.endStructure();
    return QVariant::fromValue(argument);
}

} // namespace

NoticeIconFields noticeIconFields(const NoticeIcon& icon)
{
    if (!icon.themeName.isEmpty() && icon.themeHas && icon.themeHas(icon.themeName))
        return {icon.themeName, {}};
    if (icon.image.isNull())
        return {icon.themeName, {}};
    return {QString(), imageData(icon.image)};
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, NoticeIcon appIcon, QString desktopEntry, QObject* parent)
    : DesktopNotifier(parent)
    , m_bus(std::move(bus))
    , m_appIcon(std::move(appIcon))
    , m_desktopEntry(std::move(desktopEntry))
{
    if (!m_appIcon.themeHas)
        m_appIcon.themeHas = [](const QString& name) { return QIcon::hasThemeIcon(name); };
    // The signals go to every client of the service: only ids this notifier
    // holds in m_open are ours.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> FreedesktopNotifier::notify(DesktopNotice notice)
{
    QPointer<FreedesktopNotifier> self(this);
    // Asking for the capabilities first also tells whether a service is
    // there at all (or can be started by the bus) before anything is sent.
    QDBusPendingCall capabilitiesCall = m_bus.asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")), kCallTimeoutMs);
    const QDBusMessage capabilities = co_await capabilitiesCall;
    if (!self || capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty())
        co_return false;
    const QStringList features = capabilities.arguments().constFirst().toStringList();

    // A service that reads markup would take "<" and "&" in a server's error
    // line for tags.
    const QString body = features.contains(QStringLiteral("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    QStringList actions;
    for (const auto& [key, label] : notice.actions)
        actions << key << label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    const NoticeIconFields icon = noticeIconFields(m_appIcon);
    if (icon.imageData.isValid())
        hints.insert(QStringLiteral("image-data"), icon.imageData);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // -1: the service decides how long the notice stays.
    call << QCoreApplication::translate("DesktopNotifier", "Vandril") << 0U << icon.appIcon << notice.summary << body
         << actions << hints << -1;
    QDBusPendingCall notifyCall = m_bus.asyncCall(call, kCallTimeoutMs);
    const QDBusMessage reply = co_await notifyCall;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    m_open.insert(reply.arguments().constFirst().toUInt());
    co_return true;
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& key)
{
    if (m_open.contains(id))
        Q_EMIT actionInvoked(key);
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    m_open.remove(id);
}

} // namespace vandril::platform
