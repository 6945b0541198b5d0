#pragma once

#include "webapp/navigation_rules.h"
#include "webapp/shown_service.h"
#include "webapp/web_app_load_state.h"
#include "webapp/web_app_page.h"

#include <QWidget>

#include <chrono>

class QWebEngineProfile;
class QWebEngineView;

namespace vandril::platform {
class Preferences;
}

namespace vandril::webapp {

class StatusOverlay;

class DownloadSaver;
class DownloadStrip;
class WebWindowBasics;

struct WebAppEnvironment {
    // Links out, the page's confirm(), the windows it opens, the load time-out.
    PageHooks page;
    // Where the zoom of each server is kept; may be null.
    platform::Preferences* preferences = nullptr;
    // The profile's downloads, shown under the page; may be null.
    DownloadSaver* downloads = nullptr;
};

// The content of the web-app window: the server's page, and over it the
// overlay when the service is stopped or cannot be reached. Re-renders,
// and runs the update pass that performs due reloads, whenever the shown
// service changes and whenever `unreachable` changes. Closing it asks
// the page first; closed() says it closed.
class WebAppView final : public QWidget {
    Q_OBJECT
public:
    WebAppView(ShownService& service, QWebEngineProfile* profile, WebAppEnvironment environment,
               QWidget* parent = nullptr);
    ~WebAppView() override;
    Q_DISABLE_COPY_MOVE(WebAppView)

    [[nodiscard]] WebAppLoadState& loadState() { return m_load; }
    [[nodiscard]] WebAppPage& page() const { return *m_page; }
    [[nodiscard]] QWebEngineView& webView() const { return *m_webView; }
    [[nodiscard]] StatusOverlay& overlay() const { return *m_overlay; }
    [[nodiscard]] WebWindowBasics& basics() const { return *m_basics; }
    // Null without downloads.
    [[nodiscard]] DownloadStrip* downloadStrip() const { return m_downloadStrip; }

Q_SIGNALS:
    void closed();
    // The page kept the window open (its user chose to stay).
    void closeRefused();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    void updatePass();
    void onOverlayAction(OverlayAction action);

    ShownService& m_service;
    WebAppEnvironment m_env;
    WebAppLoadState m_load;
    QWebEngineView* m_webView = nullptr;
    WebAppPage* m_page = nullptr;
    StatusOverlay* m_overlay = nullptr;
    WebWindowBasics* m_basics = nullptr;
    DownloadStrip* m_downloadStrip = nullptr;
    bool m_closeAgreed = false;
};

} // namespace vandril::webapp
