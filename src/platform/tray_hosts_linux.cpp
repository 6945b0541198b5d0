/*
 * Finds out whether a system tray is there, either by following the StatusNotifier watcher on the
 * session bus or by asking the X server directly. The constructor, the bus signals and the retry
 * timer all lead to refresh(), which sends an asynchronous question; its reply goes through set(),
 * which announces only a real change. The X11 check keeps no state and blocks until the server
 * replies.
 */
#include "platform/tray_hosts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vandril::platform {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kAskAgainMs = 1000;

// Both errors mean that nobody owns the service name. Asking again is then pointless until the
// name is registered, while other errors, such as a timeout, keep the retries going.
bool noWatcher(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

} // namespace

StatusNotifierHostWatcher::StatusNotifierHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Each reply decides whether to start the timer again, so a slow watcher does not gather a
    // queue of timed questions.
    m_askAgain.setSingleShot(true);
    m_askAgain.setInterval(kAskAgainMs);
    connect(&m_askAgain, &QTimer::timeout, this, &StatusNotifierHostWatcher::refresh);
    auto* watcher = new QDBusServiceWatcher(kWatcherService, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    // A watcher that has just appeared may register its host a moment
    // later; the signal below covers that.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHostWatcher::refresh);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Makes a reply still on its way out of date; it could otherwise set the answer back to
        // true after the watcher has gone.
        ++m_question;
        m_askAgain.stop();
        set(false);
    });
    // Qt 6.4's QDBusConnection::connect takes only a slot's signature.
    m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                  this, SLOT(refresh()));
    m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostUnregistered"),
                  this, SLOT(refresh()));
    // The signals tell only of later changes, so the present state has to be asked for. Until the
    // reply comes, hostRegistered() is false.
    refresh();
}

void StatusNotifierHostWatcher::refresh()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // The watcher is not started by the bus: a tray host runs it.
    get.setAutoStartService(false);
    const quint64 question = ++m_question;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // With questions 4 and 5 both out, the reply to 4 finds m_question at 5 and is dropped,
        // whichever arrives first.
        if (question != m_question)
            return;
        const QDBusMessage reply = call->reply();
        // Properties.Get wraps the value in a variant, hence the double unpacking. An error or an
        // empty reply counts as no host.
        const bool registered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                                qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
        if (!registered && !noWatcher(reply))
            m_askAgain.start();
        set(registered);
    });
}

void StatusNotifierHostWatcher::set(bool hostRegistered)
{
    if (m_hostRegistered == hostRegistered)
        return;
    // Stored before the signal, so that a slot calling hostRegistered() sees the new answer.
    m_hostRegistered = hostRegistered;
    Q_EMIT changed();
}

QString currentDesktop()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

bool xembedTrayPresent()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // The tray owns the selection named after the screen it serves: the
    // display's default screen, as in DISPLAY=":0.1".
    int screen = 0;
    const QString display = qEnvironmentVariable("DISPLAY");
    // A dot counts only after the last colon, since a host name may hold dots too: ":0.1" gives
    // screen 1, while "a.b:0" stays at 0.
    if (const qsizetype dot = display.lastIndexOf(QLatin1Char('.')); dot > display.lastIndexOf(QLatin1Char(':')))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    // The 1 asks only for an atom that already exists; if there is none, no tray can own the
    // selection.
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    // The atom outlives the tray that used it, so only a present owner proves that one runs.
    return owner && owner->owner != XCB_NONE;
}

} // namespace vandril::platform
