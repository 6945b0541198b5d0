#pragma once

#include "platform/open_url.h"
#include "webapp/downloads.h"
#include "webapp/free_area.h"
#include "webapp/shown_service.h"
#include "webapp/web_app_view.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vandril::platform {
class Logger;
class Preferences;
} // namespace vandril::platform

namespace vandril::webapp {
class PopupWindow;
class WebAppProfile;
} // namespace vandril::webapp

namespace vandril::webwindow {

// Owns the web-app window: creates it on demand, brings an open one forward
// instead of making a second, and drops it on the turn after it closes, so
// its page and renderer process go and the next show starts afresh. Also
// owns the windows the server's pages open, on the same profile.
class AppWindowController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Where the web engine keeps the server's cookies and storage.
        QString profileFolder;
        platform::OpenURL openURL;
        std::chrono::milliseconds loadTimeout = std::chrono::seconds(60);
        // Times the pages' loads; must outlive the controller.
        platform::Clock* clock = nullptr;
        // Where downloads go and how the user is asked.
        webapp::DownloadEnvironment downloads;
        // Answers the pages' confirm() and "leave this page?"; empty: the
        // engine's dialog.
        std::function<bool(const QUrl& origin, const QString& message)> confirm;
        // Where each server's zoom is kept; may be null.
        platform::Preferences* preferences = nullptr;
        // Where the pages' console messages go; may be null.
        platform::Logger* logger = nullptr;
        // What the desktop leaves free of a screen; empty: what the toolkit knows.
        webapp::FreeArea freeArea;
    };

    static constexpr int kWidth = 1180;
    static constexpr int kHeight = 780;

    explicit AppWindowController(Environment environment, QObject* parent = nullptr);
    ~AppWindowController() override;
    Q_DISABLE_COPY_MOVE(AppWindowController)

    // Starts the engine and opens the profile, so that a show to come has
    // only its window to make.
    void prepare();
    // The window, now frontmost.
    QWidget* show(webapp::ShownService& service);
    // The open window, or null.
    [[nodiscard]] webapp::WebAppView* window() const { return m_window; }
    // The open windows the pages opened.
    [[nodiscard]] QList<webapp::PopupWindow*> popups() const;

    // Runs `quit` once the window has closed, the page agreeing (at once
    // without a window); does nothing if the page's user chooses to stay.
    void closeThenQuit(std::function<void()> quit);

Q_SIGNALS:
    // The window closed, by its user or by closeThenQuit.
    void windowClosed();
    // The page kept the window open.
    void closeRefused();

private:
    void showPopup(webapp::WebAppPage* page);

    Environment m_env;
    // Made with the first window and kept: a login outlives the window.
    std::unique_ptr<webapp::WebAppProfile> m_profile;
    QPointer<webapp::WebAppView> m_window;
    QList<QPointer<webapp::PopupWindow>> m_popups;
    std::function<void()> m_quitAfterClose;
};

} // namespace vandril::webwindow
