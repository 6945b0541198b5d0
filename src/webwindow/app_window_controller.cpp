/*
 * Builds the main web view on the first show and reuses it until it reports closed, while the
 * profile made by prepare() stays for the next one. Popups asked for by a page come back through
 * the showPopup callback and are tracked in a list of guarded pointers. closeThenQuit() only
 * stores its callback and asks the view to close; the view's closed or closeRefused signal then
 * decides whether that callback runs or is dropped.
 */
#include "webwindow/app_window_controller.h"

#include "shared/window_fit.h"
#include "webapp/popup_window.h"
#include "webapp/web_app_page.h"
#include "webapp/web_app_profile.h"
#include "webapp/web_app_view.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace vandril::webwindow {

AppWindowController::AppWindowController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

// Pages must go before the profile they were made with.
AppWindowController::~AppWindowController()
{
    // Entries whose popup is already gone are null, and deleting null does nothing. m_profile is a
    // member, so it is destroyed only after this body has run.
    for (const QPointer<webapp::PopupWindow>& popup : std::as_const(m_popups))
        delete popup.data();
    delete m_window.data();
}

void AppWindowController::prepare()
{
    if (!m_profile)
        m_profile = std::make_unique<webapp::WebAppProfile>(m_env.profileFolder, m_env.downloads);
}

QWidget* AppWindowController::show(webapp::ShownService& service)
{
    if (!m_window) {
        prepare();
        webapp::WebAppEnvironment content;
        content.page.openURL = m_env.openURL;
        content.page.loadTimeout = m_env.loadTimeout;
        content.page.clock = m_env.clock;
        content.page.confirm = m_env.confirm;
        content.page.logger = m_env.logger;
        content.page.showPopup = [this](webapp::WebAppPage* page) { showPopup(page); };
        content.preferences = m_env.preferences;
        content.downloads = &m_profile->downloads();
        m_window = new webapp::WebAppView(service, m_profile->profile(), content);
        m_window->setObjectName(QStringLiteral("appWindow"));
        m_window->setWindowFlags(Qt::Window);
        m_window->resize(kWidth, kHeight);
        // The screen the user is at; its free area, title bar included.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = webapp::freeAreaOn(*screen, m_env.freeArea);
            const QRect fitted = app::fitWindow({QSize(kWidth, kHeight), available, available});
            // The minimum comes down first, since Qt holds setGeometry() to it: with a minimum of
            // 800x600 and a fitted size of 700x500, the window would otherwise stay 800x600.
            m_window->setMinimumSize(m_window->minimumSize().boundedTo(fitted.size()));
            m_window->setGeometry(fitted);
        }
        webapp::WebAppView* window = m_window;
        connect(window, &webapp::WebAppView::closed, this, [this, window] {
            // Forgotten at once, freed once the close has been handled.
            window->deleteLater();
            // Deletion is deferred, so the pointer would still be set when windowClosed is
            // emitted; handlers that ask window() must already get null.
            if (m_window == window)
                m_window = nullptr;
            // The exchange empties the member, so the callback runs once; queued, it runs after
            // the windowClosed handlers below.
            if (m_quitAfterClose)
                QMetaObject::invokeMethod(this, std::exchange(m_quitAfterClose, {}), Qt::QueuedConnection);
            Q_EMIT windowClosed();
        });
        connect(window, &webapp::WebAppView::closeRefused, this, [this] {
            // Otherwise a later, ordinary close would still run the refused quit.
            m_quitAfterClose = {};
            Q_EMIT closeRefused();
        });
    }
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A sheet up on the window comes forward with it and keeps the keyboard.
    for (QDialog* dialog : m_window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
    return m_window;
}

QList<webapp::PopupWindow*> AppWindowController::popups() const
{
    QList<webapp::PopupWindow*> open;
    for (const QPointer<webapp::PopupWindow>& popup : m_popups) {
        if (popup)
            open.append(popup);
    }
    return open;
}

void AppWindowController::showPopup(webapp::WebAppPage* page)
{
    m_popups.removeAll(nullptr);
    auto* popup = new webapp::PopupWindow(page, m_env.preferences, m_env.freeArea);
    m_popups.append(popup);
    popup->show();
    popup->raise();
    popup->activateWindow();
}

void AppWindowController::closeThenQuit(std::function<void()> quit)
{
    if (!m_window) {
        quit();
        return;
    }
    // Set before close(), so that it is in place even if closed is emitted during that call.
    m_quitAfterClose = std::move(quit);
    m_window->close();
}

} // namespace vandril::webwindow
