#pragma once

#include <QByteArray>
#include <QObject>
#include <QWindow>

#include <functional>

class QGuiApplication;

namespace vandril::platform {

// An X11 window manager learns which desktop entry a window belongs to only
// from properties of the window itself (KWin's _KDE_NET_WM_DESKTOP_FILE,
// GTK's _GTK_APPLICATION_ID); Qt names the entry to Wayland compositors, as
// the app_id, but sets neither on X11. Without them KWin knows no entry for
// the app's windows and goes by their class alone.

// Whether windows of this type are the window manager's to list, and so
// name their entry; pop-ups and tooltips are not.
[[nodiscard]] bool namesDesktopEntry(Qt::WindowType type);

// Sets a property of a native window: its name and its UTF-8 value.
using WindowPropertyWriter = std::function<void(WId window, const QByteArray& name, const QByteArray& value)>;

// Names the entry on every window of the types above as its native window is
// created, before it is shown, when installed as an application's event
// filter.
class WindowDesktopEntry final : public QObject {
    Q_OBJECT
public:
    WindowDesktopEntry(QByteArray entry, WindowPropertyWriter write, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WindowDesktopEntry)

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QByteArray m_entry;
    WindowPropertyWriter m_write;
};

// On X11, names the application's desktop entry (its desktopFileName) on all
// its windows, through its own X connection; elsewhere does nothing.
void nameDesktopEntryOnX11(QGuiApplication& application);

} // namespace vandril::platform
