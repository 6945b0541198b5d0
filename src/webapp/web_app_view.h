#pragma once

#include "webapp/navigation_rules.h"
#include "webapp/web_app_load_state.h"
#include "webapp/web_app_page.h"

#include <QWidget>

#include <chrono>

class QWebEngineProfile;
class QWebEngineView;

namespace vandril::service {
class ServiceController;
}

namespace vandril::webapp {

class StatusOverlay;

struct WebAppEnvironment {
    // Hands a URL to the desktop (default browser or registered application).
    OpenURL openURL;
    // How long one load may take before it counts as failed.
    std::chrono::milliseconds loadTimeout = std::chrono::seconds(60);
};

// The content of the web-app window: the server's page, and over it the
// overlay when the service is stopped or cannot be reached. Re-renders,
// and runs the update pass that performs due reloads, whenever the service
// controller publishes and whenever `unreachable` changes.
class WebAppView final : public QWidget {
    Q_OBJECT
public:
    WebAppView(service::ServiceController& controller, QWebEngineProfile* profile, WebAppEnvironment environment,
               QWidget* parent = nullptr);
    ~WebAppView() override;
    Q_DISABLE_COPY_MOVE(WebAppView)

    [[nodiscard]] WebAppLoadState& loadState() { return m_load; }
    [[nodiscard]] WebAppPage& page() const { return *m_page; }
    [[nodiscard]] QWebEngineView& webView() const { return *m_webView; }
    [[nodiscard]] StatusOverlay& overlay() const { return *m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void updatePass();
    void onOverlayAction(OverlayAction action);

    service::ServiceController& m_controller;
    WebAppEnvironment m_env;
    WebAppLoadState m_load;
    QWebEngineView* m_webView = nullptr;
    WebAppPage* m_page = nullptr;
    StatusOverlay* m_overlay = nullptr;
};

} // namespace vandril::webapp
