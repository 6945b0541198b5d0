#include "webapp/web_app_view.h"

#include "shared/accessible_roles.h"
#include "webapp/navigation_rules.h"
#include "webapp/download_strip.h"
#include "webapp/downloads.h"
#include "webapp/status_overlay.h"
#include "webapp/web_window_basics.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace vandril::webapp {

WebAppView::WebAppView(ShownService& service, QWebEngineProfile* profile,
                       WebAppEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_env(std::move(environment))
{
    // A frame named by its title to a screen reader; set before anything
    // asks about the window.
    app::installAccessibleWindows();
    setMinimumSize(720, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new QWebEngineView(this);
    m_page = new WebAppPage(profile, m_load, m_env.page, m_webView);
    m_webView->setPage(m_page);
    // The source would need a window of its own; saving the page goes
    // through the downloads like any other file.
    m_page->action(QWebEnginePage::ViewSource)->setVisible(false);
    layout->addWidget(m_webView, 1);
    // Hidden behind an overlay, the page is a stale one (it may still say
    // the server runs): a screen reader must not find it either.
    app::leaveOutWhileHidden(m_webView);
    if (m_env.downloads) {
        m_downloadStrip = new DownloadStrip(*m_env.downloads, this);
        layout->addWidget(m_downloadStrip);
        m_env.downloads->setDialogParent(this);
    }
    m_basics = new WebWindowBasics(this, m_webView, layout, m_env.preferences);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
        m_closeAgreed = true;
        close();
    });
    connect(m_page, &WebAppPage::closeRefused, this, &WebAppView::closeRefused);

    m_overlay = new StatusOverlay(this);
    m_overlay->hide();
    connect(m_overlay, &StatusOverlay::actionTriggered, this,
            &WebAppView::onOverlayAction);

    const auto rerender = [this] { render(); };
    connect(&m_service, &ShownService::changed, this, rerender);
    connect(&m_load, &WebAppLoadState::unreachableChanged, this, rerender);
    render();
}

// The page goes before the view that shows it and the load state it reports to.
WebAppView::~WebAppView()
{
    delete m_page;
}

void WebAppView::render()
{
    const std::optional<OverlayContent> overlay =
        overlayFor(m_service.isRunning(), m_load.unreachable(), m_service.isWorking());
    if (overlay) {
        const bool appearing = !m_overlay->isVisible();
        if (appearing || !(m_overlay->content() == *overlay)) {
            // What the window says instead of the page, for whoever reads
            // the output of a window nobody is looking at.
            qInfo("vandril-web-window: overlay: %s", qUtf8Printable(overlay->title));
            m_overlay->setContent(*overlay);
        }
        const bool focusOnOverlay = m_overlay->hasFocus() || m_overlay->isAncestorOf(focusWidget());
        m_overlay->setGeometry(rect());
        m_overlay->raise();
        m_overlay->show();
        // The page behind says what no longer holds (a server that runs):
        // out of sight of screen readers too, not only under the backdrop.
        m_webView->hide();
        m_basics->setPageShown(false);
        // The hidden page must not keep the keyboard (and Return) to itself.
        if (appearing || focusOnOverlay || !focusWidget() || m_webView->isAncestorOf(focusWidget()))
            m_overlay->takeFocus();
    } else if (m_overlay->isVisible()) {
        const bool hadFocus = m_overlay->isAncestorOf(QApplication::focusWidget()) || m_overlay->hasFocus();
        m_overlay->hide();
        m_webView->show();
        m_basics->setPageShown(true);
        if (hadFocus)
            m_webView->setFocus();
    }
    updatePass();
}

void WebAppView::updatePass()
{
    const QUrl url = m_service.serverURL();
    if (url != m_page->hostURL()) {
        m_page->setHostURL(url);
        m_load.restart();
    } else if (!m_load.takeReload()) {
        return;
    }
    if (isLoadableServerURL(url)) {
        m_page->load(url);
        return;
    }
    // A setting that is not a web address is never loaded, whatever it
    // holds: the window calls the server unreachable instead.
    m_page->triggerAction(QWebEnginePage::Stop);
    m_load.giveUp();
}

void WebAppView::onOverlayAction(OverlayAction action)
{
    if (action == OverlayAction::TryAgain) {
        m_load.tryAgain();
        return;
    }
    m_service.start();
}

void WebAppView::closeEvent(QCloseEvent* event)
{
    // The page's own "leave this page?" decides; it answers through
    // windowCloseRequested or closeRefused.
    if (!m_closeAgreed && m_page->askToClose()) {
        event->ignore();
        return;
    }
    m_closeAgreed = false;
    event->accept();
    Q_EMIT closed();
}

void WebAppView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

} // namespace vandril::webapp
