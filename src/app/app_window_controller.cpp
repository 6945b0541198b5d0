/*
 * Builds the web-app window on the first show() and reuses it until it closes. The object watches
 * its own window through an event filter: a close clears m_window and schedules the deletion, so
 * the next show() builds a new view on the profile that was kept.
 */
#include "app/app_window_controller.h"

#include "service/service_controller.h"
#include "webapp/web_app_profile.h"
#include "webapp/web_app_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace vandril::app {

AppWindowController::AppWindowController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

// Pages must go before the profile they were made with.
AppWindowController::~AppWindowController()
{
    // The window was created without a parent, so it is deleted by hand here, while m_profile
    // still exists. With no window open this deletes null, which does nothing.
    delete m_window.data();
}

// The controller is used only when a window is created; one already open keeps the controller it
// was built with.
QWidget* AppWindowController::show(service::ServiceController& controller)
{
    if (!m_window) {
        if (!m_profile)
            m_profile = std::make_unique<webapp::WebAppProfile>(m_env.profileFolder, m_env.openURL);
        webapp::WebAppEnvironment content;
        content.openURL = m_env.openURL;
        content.loadTimeout = m_env.loadTimeout;
        m_window = new webapp::WebAppView(controller, m_profile->profile(), content);
        m_window->setObjectName(QStringLiteral("appWindow"));
        m_window->setWindowTitle(QStringLiteral("Vandril"));
        m_window->setWindowFlags(Qt::Window);
        m_window->resize(kWidth, kHeight);
        // On a free area of 1920 by 1080 starting at 0,0 the window lands at 370,150. Without a
        // screen it keeps just its size.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(),
                                                      screen->availableGeometry()));
        }
        m_window->installEventFilter(this);
    }
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

bool AppWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window && event->isAccepted()) {
        // Forgotten at once, freed once the close has been handled.
        m_window->deleteLater();
        // The cleared pointer makes a show() before the deferred deletion build a new window.
        m_window = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vandril::app
