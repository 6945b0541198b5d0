/*
 * Keeps at most one log window and carries its frame from one window to the next through the
 * preferences. A show request is queued, then builds the window or brings the existing one
 * forward; an event filter on the window saves its frame and notices its closing. Dropping a
 * closed window is queued as well, so it competes in the event queue with later shows, and the
 * order of those two decides whether a window is reused or rebuilt.
 */
#include "tray/log_viewer_window_controller.h"

#include "platform/activation_policy.h"
#include "platform/preferences.h"
#include "shared/accessible_roles.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vandril::app {

LogViewerWindowController::LogViewerWindowController(ContentFactory makeContent, platform::Preferences& preferences,
                                                     std::function<bool()> otherWindowVisible, QObject* parent)
    : QObject(parent)
    , m_makeContent(std::move(makeContent))
    , m_preferences(preferences)
    , m_otherWindowVisible(std::move(otherWindowVisible))
{
    // The window is a plain widget; a screen reader must still hear a
    // window with its title.
    installAccessibleWindows();
}

LogViewerWindowController::~LogViewerWindowController()
{
    // The window has no parent to delete it. The QPointer is null if it is already gone, and
    // deleting null does nothing.
    delete m_window;
}

void LogViewerWindowController::show()
{
    QMetaObject::invokeMethod(this, &LogViewerWindowController::present, Qt::QueuedConnection);
}

void LogViewerWindowController::present()
{
    platform::setActivationPolicy(platform::ActivationPolicy::regular);
    if (!m_window)
        createWindow();
    // Clears the minimised bit alone, so a window that was maximised before comes back maximised.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void LogViewerWindowController::createWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(tr("Vandril Logs"));
    window->setMinimumSize(620, 360);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout gives the content to the window as a child, so both are deleted together.
    layout->addWidget(m_makeContent());
    window->resize(900, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a free area of 1920x1040 at (0, 0), the 900x560 frame lands with its corner at (510,
        // 240).
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // A frame saved by an earlier window wins over the centred default.
    const QByteArray saved = m_preferences.value(QString(frameKey)).toByteArray();
    if (!saved.isEmpty())
        window->restoreGeometry(saved);
    window->installEventFilter(this);
    m_window = window;
}

bool LogViewerWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Moves and resizes of a hidden window are not the user's, so they leave the saved
            // frame alone.
            if (m_window->isVisible())
                saveFrame();
            break;
        case QEvent::Close:
            saveFrame();
            windowClosed();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the window still handles each event itself, the close
    // included.
    return QObject::eventFilter(watched, event);
}

void LogViewerWindowController::saveFrame() const
{
    m_preferences.setValue(QString(frameKey), m_window->saveGeometry());
}

void LogViewerWindowController::windowClosed()
{
    if (!m_otherWindowVisible || !m_otherWindowVisible())
        platform::setActivationPolicy(platform::ActivationPolicy::accessory);
    // Dropped after the close has finished; the next show starts afresh.
    QPointer<QWidget> closing = m_window;
    QMetaObject::invokeMethod(this, [this, closing] {
        // A show queued before the close may have made the window visible again; it is then kept.
        // Clearing m_window before deleteLater() makes a later show build a new window instead of
        // raising one about to be deleted.
        if (closing && closing == m_window && !closing->isVisible()) {
            m_window = nullptr;
            closing->deleteLater();
        }
    }, Qt::QueuedConnection);
}

} // namespace vandril::app
