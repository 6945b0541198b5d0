#pragma once

#include "platform/clock.h"
#include "platform/open_url.h"
#include "webapp/web_app_load_state.h"

#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <chrono>
#include <functional>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace vandril::platform {
class Logger;
}

namespace vandril::webapp {

using OpenURL = platform::OpenURL;

enum class LoadOutcome { Started, Succeeded, Failed, Cancelled };

// What a loading report means for the retry budget. An aborted navigation
// (stopped, refused by the rules, or replaced by a newer one) is not a
// failure; an HTTP error status still shows the server's own page.
[[nodiscard]] LoadOutcome classifyLoad(QWebEngineLoadingInfo::LoadStatus status,
                                       QWebEngineLoadingInfo::ErrorDomain domain, int errorCode);

class WebAppPage;

struct PageHooks {
    // Hands a URL to the desktop (default browser or registered application).
    OpenURL openURL;
    // Answers the page's confirm() and its "leave this page?" question;
    // empty: the app's dialog, named after the page.
    std::function<bool(const QUrl& origin, const QString& message)> confirm;
    // Where the page's console messages go, at debug level; may be null.
    platform::Logger* logger = nullptr;
    // Shows a page the server's page opened as a window of the app, which
    // takes it; empty: such windows go to the desktop like links.
    std::function<void(WebAppPage* popup)> showPopup;
    // How long one load may take before it counts as failed, on `clock`,
    // which must outlive the page.
    std::chrono::milliseconds loadTimeout = std::chrono::seconds(60);
    platform::Clock* clock = nullptr;
};

// The page of the web-app window: keeps navigation on the server, hands
// other web sites to the desktop, opens the server's own windows as app
// windows, and reports each load to the load state.
class WebAppPage final : public QWebEnginePage {
    Q_OBJECT
public:
    WebAppPage(QWebEngineProfile* profile, WebAppLoadState& load, PageHooks hooks, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WebAppPage)

    [[nodiscard]] QUrl hostURL() const { return m_hostURL; }
    // The host and port of `url` are the ones that stay inside.
    void setHostURL(const QUrl& url) { m_hostURL = url; }

    // Asks the page whether it may close (its beforeunload handling):
    // windowCloseRequested() follows if it agrees, closeRefused() if the
    // user keeps it. False when there is no live page to ask, so the
    // window may close at once.
    [[nodiscard]] bool askToClose();
    // Opened by a page as about:blank and not yet navigated anywhere.
    [[nodiscard]] bool awaitsFirstNavigation() const { return m_awaitingFirstNavigation; }
    // The content size window.open() asked for; empty when it named none.
    [[nodiscard]] QSize requestedSize() const { return m_requestedSize; }

Q_SIGNALS:
    void closeRefused();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // Ends load number `load` as failed once it has run for the time-out.
    QCoro::Task<> timeLoad(quint64 load);
    void onLoadTimedOut();
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    [[nodiscard]] bool ask(bool leaving, const QString& message);
    [[nodiscard]] bool decideFirstNavigation(const QUrl& url);

    WebAppLoadState& m_load;
    PageHooks m_hooks;
    QUrl m_hostURL;
    // The engine has no time-out of its own for a server that stops sending:
    // each load started has a number, and only the load still under way is
    // timed out.
    quint64 m_loadNumber = 0;
    bool m_timedOut = false;
    bool m_closePending = false;
    bool m_rendererGone = false;
    bool m_awaitingFirstNavigation = false;
    QSize m_requestedSize;
};

} // namespace vandril::webapp
