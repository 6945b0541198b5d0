#include "platform/window_desktop_entry.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace vandril::platform {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void writeOnX11(WId window, const QByteArray& name, const QByteArray& value)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t property = atom(connection, name);
    const xcb_atom_t utf8 = atom(connection, QByteArrayLiteral("UTF8_STRING"));
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), property, utf8, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
    xcb_flush(connection);
}

} // namespace

bool namesDesktopEntry(Qt::WindowType type)
{
    switch (type) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
    case Qt::SplashScreen:
        return true;
    default:
        return false;
    }
}

WindowDesktopEntry::WindowDesktopEntry(QByteArray entry, WindowPropertyWriter write, QObject* parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_write(std::move(write))
{
}

bool WindowDesktopEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::PlatformSurface
        || static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() != QPlatformSurfaceEvent::SurfaceCreated)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || window->parent() || !namesDesktopEntry(window->type()))
        return false;
    const WId id = window->winId();
    m_write(id, QByteArrayLiteral("_KDE_NET_WM_DESKTOP_FILE"), m_entry);
    m_write(id, QByteArrayLiteral("_GTK_APPLICATION_ID"), m_entry);
    return false;
}

void nameDesktopEntryOnX11(QGuiApplication& application)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::desktopFileName().isEmpty())
        return;
    application.installEventFilter(
        new WindowDesktopEntry(QGuiApplication::desktopFileName().toUtf8(), writeOnX11, &application));
}

} // namespace vandril::platform
