#include "webapp/popup_window.h"

#include "webapp/web_app_page.h"
#include "webapp/web_window_basics.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace vandril::webapp {

PopupWindow::PopupWindow(WebAppPage* page, platform::Preferences* preferences, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_page(page)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("popupWindow"));
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new QWebEngineView(this);
    m_page->setParent(m_webView);
    m_webView->setPage(m_page);
    layout->addWidget(m_webView, 1);
    m_basics = new WebWindowBasics(this, m_webView, layout, preferences);
    // window.close() from the page, or the page agreeing to be closed.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
        m_closeAgreed = true;
        close();
    });
}

// The page goes before the view that shows it.
PopupWindow::~PopupWindow()
{
    delete m_page;
}

void PopupWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeAgreed || !m_page->askToClose()) {
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace vandril::webapp
