#pragma once

#include "webapp/free_area.h"

#include <QWidget>

class QWebEngineView;

namespace vandril::platform {
class Preferences;
}

namespace vandril::webapp {

class WebAppPage;
class WebWindowBasics;

// A window a server page opened for itself (an editor, a report), on the
// opener's profile and with the same rules and basics as the main window.
// Closing it asks its page first, as closing the main window does; it is
// deleted once closed, and its page with it.
class PopupWindow final : public QWidget {
    Q_OBJECT
public:
    // Takes `page`. Fitted into `freeArea` of its screen.
    PopupWindow(WebAppPage* page, platform::Preferences* preferences, const FreeArea& freeArea = {},
                QWidget* parent = nullptr);
    ~PopupWindow() override;
    Q_DISABLE_COPY_MOVE(PopupWindow)

    [[nodiscard]] WebAppPage& page() const { return *m_page; }
    [[nodiscard]] QWebEngineView& webView() const { return *m_webView; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void place(const QWidget* opener, QSize wanted, const FreeArea& freeArea);

    WebAppPage* m_page;
    QWebEngineView* m_webView = nullptr;
    WebWindowBasics* m_basics = nullptr;
    bool m_closeAgreed = false;
};

} // namespace vandril::webapp
