#include "webapp/web_app_page.h"

#include "webapp/navigation_rules.h"

#include <QWebEngineNewWindowRequest>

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

WebAppPage::WebAppPage(QWebEngineProfile* profile, WebAppLoadState& load, OpenURL openURL,
                       std::chrono::milliseconds loadTimeout, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_load(load)
    , m_openURL(std::move(openURL))
{
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(loadTimeout);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebAppPage::onLoadTimedOut);
    connect(this, &QWebEnginePage::loadingChanged, this, &WebAppPage::onLoadingChanged);
    // A new window is never opened here: whatever it would show goes to the
    // desktop, and createWindow() then declines.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (!request.requestedUrl().isEmpty())
            m_openURL(request.requestedUrl());
    });
}

bool WebAppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Frames inside the server's page are the page's business; only what
    // replaces the whole window is steered.
    if (!isMainFrame)
        return true;
    if (decideNavigation(url, m_hostURL) == NavigationDecision::Allow)
        return true;
    m_openURL(url);
    return false;
}

QWebEnginePage* WebAppPage::createWindow(WebWindowType)
{
    return nullptr;
}

void WebAppPage::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    LoadOutcome outcome = classifyLoad(info.status(), info.errorDomain(), info.errorCode());
    if (outcome == LoadOutcome::Started) {
        m_timedOut = false;
        m_loadTimer.start();
        return;
    }
    m_loadTimer.stop();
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

void WebAppPage::onLoadTimedOut()
{
    // Counted when the engine reports the stop, so that the reload this
    // failure asks for cannot run into the stop still under way.
    m_timedOut = true;
    triggerAction(QWebEnginePage::Stop);
}

} // namespace vandril::webapp
