#pragma once

#include "platform/open_url.h"
#include "webapp/web_app_view.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

namespace vandril::service {
class ServiceController;
}

namespace vandril::webapp {
class WebAppProfile;
}

namespace vandril::app {

// Owns the web-app window: creates it on demand, brings an open one forward
// instead of making a second, and drops it on the turn after it closes, so
// its page and renderer process go and the next show starts afresh.
class AppWindowController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Where the web engine keeps the server's cookies and storage.
        QString profileFolder;
        platform::OpenURL openURL;
        std::chrono::milliseconds loadTimeout = std::chrono::seconds(60);
    };

    static constexpr int kWidth = 1180;
    static constexpr int kHeight = 780;

    explicit AppWindowController(Environment environment, QObject* parent = nullptr);
    ~AppWindowController() override;
    Q_DISABLE_COPY_MOVE(AppWindowController)

    // The window, now frontmost.
    QWidget* show(service::ServiceController& controller);
    // The open window, or null.
    [[nodiscard]] webapp::WebAppView* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Environment m_env;
    // Made with the first window and kept: a login outlives the window.
    std::unique_ptr<webapp::WebAppProfile> m_profile;
    QPointer<webapp::WebAppView> m_window;
};

} // namespace vandril::app
