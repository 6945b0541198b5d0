#pragma once

#include "platform/open_url.h"
#include "webapp/web_app_load_state.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <chrono>

class QWebEngineProfile;

namespace vandril::webapp {

using OpenURL = platform::OpenURL;

enum class LoadOutcome { Started, Succeeded, Failed, Cancelled };

// What a loading report means for the retry budget. An aborted navigation
// (stopped, refused by the rules, or replaced by a newer one) is not a
// failure; an HTTP error status still shows the server's own page.
[[nodiscard]] LoadOutcome classifyLoad(QWebEngineLoadingInfo::LoadStatus status,
                                       QWebEngineLoadingInfo::ErrorDomain domain, int errorCode);

// The page of the web-app window: keeps navigation on the server, hands
// everything else to the desktop, and reports each load to the load state.
class WebAppPage final : public QWebEnginePage {
    Q_OBJECT
public:
    WebAppPage(QWebEngineProfile* profile, WebAppLoadState& load, OpenURL openURL,
               std::chrono::milliseconds loadTimeout, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WebAppPage)

    [[nodiscard]] QUrl hostURL() const { return m_hostURL; }
    // The host and port of `url` are the ones that stay inside.
    void setHostURL(const QUrl& url) { m_hostURL = url; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onLoadTimedOut();

    WebAppLoadState& m_load;
    OpenURL m_openURL;
    QUrl m_hostURL;
    // The engine has no time-out of its own for a server that stops sending.
    QTimer m_loadTimer;
    bool m_timedOut = false;
};

} // namespace vandril::webapp
