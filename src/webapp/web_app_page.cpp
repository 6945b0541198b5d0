#include "webapp/web_app_page.h"

#include "platform/detach.h"
#include "platform/logger.h"
#include "webapp/navigation_rules.h"
#include "webapp/web_window_rules.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include <utility>

namespace vandril::webapp {
namespace {
// The engine's code for an aborted navigation.
constexpr int kAbortedError = -3;
} // namespace

LoadOutcome classifyLoad(QWebEngineLoadingInfo::LoadStatus status, QWebEngineLoadingInfo::ErrorDomain domain,
                         int errorCode)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return LoadOutcome::Started;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return LoadOutcome::Succeeded;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return LoadOutcome::Cancelled;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    if (domain == QWebEngineLoadingInfo::InternalErrorDomain && errorCode == kAbortedError)
        return LoadOutcome::Cancelled;
    if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return LoadOutcome::Succeeded;
    return LoadOutcome::Failed;
}

WebAppPage::WebAppPage(QWebEngineProfile* profile, WebAppLoadState& load, PageHooks hooks, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_load(load)
    , m_hooks(std::move(hooks))
{
    Q_ASSERT(m_hooks.clock);
    connect(this, &QWebEnginePage::loadingChanged, this, &WebAppPage::onLoadingChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &WebAppPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] { m_closePending = false; });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { m_rendererGone = true; });
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_rendererGone = false; });
}

bool WebAppPage::askToClose()
{
    if (m_rendererGone || renderProcessPid() <= 0)
        return false;
    m_closePending = true;
    triggerAction(QWebEnginePage::RequestClose);
    return true;
}

bool WebAppPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    const bool agreed = m_hooks.confirm ? m_hooks.confirm(securityOrigin, msg) : ask(isLeaveQuestion(msg), msg);
    // A page cannot ask anything else while it is asked to close, so this
    // "no" was to leaving it.
    if (!agreed && std::exchange(m_closePending, false))
        Q_EMIT closeRefused();
    return agreed;
}

void WebAppPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    QWidget* view = QWebEngineView::forPage(this);
    QMessageBox::information(view ? view->window() : nullptr, windowTitleFor(title(), url()), msg);
}

// The engine's own dialog is titled with the page's address; this one is
// the app's, named after the page.
bool WebAppPage::ask(bool leaving, const QString& message)
{
    const PageQuestion question = pageQuestion(leaving, title(), url(), message);
    QWidget* view = QWebEngineView::forPage(this);
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::NoButton,
                    view ? view->window() : nullptr);
    box.setObjectName(QStringLiteral("pageQuestion"));
    QPushButton* accept = question.acceptLabel.isEmpty() ? box.addButton(QMessageBox::Ok)
                                                         : box.addButton(question.acceptLabel, QMessageBox::AcceptRole);
    QPushButton* reject = question.rejectLabel.isEmpty() ? box.addButton(QMessageBox::Cancel)
                                                         : box.addButton(question.rejectLabel, QMessageBox::RejectRole);
    // As in a browser: Return answers yes, Escape keeps the page.
    box.setDefaultButton(accept);
    box.setEscapeButton(reject);
    box.exec();
    return box.clickedButton() == accept;
}

void WebAppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                          const QString& sourceID)
{
    // The page's own chatter is for whoever traces a problem, not for the
    // app's standard error.
    if (!m_hooks.logger)
        return;
    const char* levelName = level == ErrorMessageLevel ? "error" : level == WarningMessageLevel ? "warning" : "info";
    m_hooks.logger->debug(QStringLiteral("page console %1 (%2:%3): %4")
                              .arg(QLatin1String(levelName), describeSource(QUrl(sourceID)))
                              .arg(lineNumber)
                              .arg(message));
}

void WebAppPage::onNewWindowRequested(QWebEngineNewWindowRequest& request)
{
    const QUrl url = request.requestedUrl();
    PopupAction action = decidePopup(url, m_hostURL);
    // Without a place for app windows the server's own go out as links do.
    if (!m_hooks.showPopup && action == PopupAction::OpenAppWindow)
        action = PopupAction::HandToSystem;
    switch (action) {
    case PopupAction::HandToSystem:
        m_hooks.openURL(url);
        return;
    case PopupAction::Discard:
        return;
    case PopupAction::Wait:
        if (!m_hooks.showPopup)
            return;
        break;
    case PopupAction::OpenAppWindow:
        break;
    }
    auto* load = new WebAppLoadState;
    // Kept by the opener until it is shown: a popup that never goes
    // anywhere goes with the page that made it.
    auto* popup = new WebAppPage(profile(), *load, m_hooks, this);
    load->setParent(popup);
    popup->setHostURL(m_hostURL);
    popup->m_awaitingFirstNavigation = action == PopupAction::Wait;
    popup->m_requestedSize = request.requestedGeometry().size();
    request.openIn(popup);
    if (action == PopupAction::OpenAppWindow)
        m_hooks.showPopup(popup);
}

bool WebAppPage::decideFirstNavigation(const QUrl& url)
{
    switch (decidePopup(url, m_hostURL)) {
    case PopupAction::Wait:
        return true;
    case PopupAction::OpenAppWindow:
        m_awaitingFirstNavigation = false;
        m_hooks.showPopup(this);
        return true;
    case PopupAction::HandToSystem:
        m_hooks.openURL(url);
        break;
    case PopupAction::Discard:
        break;
    }
    // Nothing of it stays: the page that opened it sees a closed window.
    m_awaitingFirstNavigation = false;
    deleteLater();
    return false;
}

bool WebAppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Frames inside the server's page are the page's business; only what
    // replaces the whole window is steered.
    if (!isMainFrame)
        return true;
    if (m_awaitingFirstNavigation)
        return decideFirstNavigation(url);
    if (decideNavigation(url, m_hostURL) == NavigationDecision::Allow)
        return true;
    m_hooks.openURL(url);
    return false;
}

// The windows a page opens are made in onNewWindowRequested, never here.
QWebEnginePage* WebAppPage::createWindow(WebWindowType)
{
    return nullptr;
}

void WebAppPage::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    LoadOutcome outcome = classifyLoad(info.status(), info.errorDomain(), info.errorCode());
    if (outcome == LoadOutcome::Started) {
        m_timedOut = false;
        platform::detach(timeLoad(++m_loadNumber));
        return;
    }
    ++m_loadNumber;
    // The stop that ended a load which took too long is that load's failure.
    if (std::exchange(m_timedOut, false) && outcome == LoadOutcome::Cancelled)
        outcome = LoadOutcome::Failed;
    switch (outcome) {
    case LoadOutcome::Succeeded:
        m_load.loadSucceeded();
        break;
    case LoadOutcome::Failed:
        m_load.loadFailed();
        break;
    case LoadOutcome::Cancelled:
    case LoadOutcome::Started:
        break;
    }
}

QCoro::Task<> WebAppPage::timeLoad(quint64 load)
{
    QPointer<WebAppPage> self(this);
    platform::Clock& clock = *m_hooks.clock;
    const platform::Clock::TimePoint due = clock.now() + m_hooks.loadTimeout;
    co_await clock.pauseUnlessGone(m_hooks.loadTimeout, this);
    // A page that went, a load that ended, or a clock let go of before the
    // time (its owner ending) is no time-out.
    if (!self || self->m_loadNumber != load || clock.now() < due)
        co_return;
    self->onLoadTimedOut();
}

void WebAppPage::onLoadTimedOut()
{
    // Counted when the engine reports the stop, so that the reload this
    // failure asks for cannot run into the stop still under way.
    m_timedOut = true;
    triggerAction(QWebEnginePage::Stop);
}

} // namespace vandril::webapp
