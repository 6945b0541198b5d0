#include "webapp/popup_window.h"

#include "shared/window_fit.h"
#include "webapp/web_app_page.h"
#include "webapp/web_window_basics.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace vandril::webapp {
namespace {

// The size of a window the page opened without naming one.
constexpr QSize kDefaultSize{900, 640};

// The window of the page that opened `page`, while it still holds it.
QWidget* openerWindow(const WebAppPage* page)
{
    auto* opener = qobject_cast<QWebEnginePage*>(page->parent());
    QWidget* view = opener ? QWebEngineView::forPage(opener) : nullptr;
    return view ? view->window() : nullptr;
}

} // namespace

PopupWindow::PopupWindow(WebAppPage* page, platform::Preferences* preferences, const FreeArea& freeArea,
                         QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_page(page)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("popupWindow"));
    place(openerWindow(page), app::requestedWindowSize(page->requestedSize(), kDefaultSize), freeArea);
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

// Over its opener, at the size the page asked for as far as the screen
// has room for it.
void PopupWindow::place(const QWidget* opener, QSize wanted, const FreeArea& freeArea)
{
    const QScreen* screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted);
        return;
    }
    const QRect available = freeAreaOn(*screen, freeArea);
    app::WindowFit fit{wanted, opener ? opener->frameGeometry() : available, available};
    // A frame the desktop has drawn is a better guess than any other.
    if (opener)
        fit.frame = app::frameAround(opener->frameGeometry(), opener->geometry());
    setGeometry(app::fitWindow(fit));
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
