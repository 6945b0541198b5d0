#pragma once

#include "webapp/web_window_rules.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QToolButton;
class QVBoxLayout;
class QWebEngineFindTextResult;
class QWebEngineView;

namespace vandril::platform {
class Preferences;
}

namespace vandril::webapp {

// Takes the engine's never-shown drawing windows out of what screen readers
// list as the app's windows. Run whenever a page's widget is made.
void keepOffscreenWindowsFromScreenReaders();

// A small bar under the page: the text to find, previous and next, how
// many matches; Escape closes it.
class FindBar final : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FindBar)

    [[nodiscard]] QLineEdit& field() const { return *m_field; }
    [[nodiscard]] QString matchText() const;
    void showResult(int activeMatch, int numberOfMatches);

Q_SIGNALS:
    void findRequested(const QString& text, bool backward);
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QLabel* m_matches = nullptr;
};

// What a person expects of any window that shows a web page: the title
// follows the page, F5 and Ctrl+R reload, Ctrl+plus, minus and 0 zoom (kept
// per server), Ctrl+F finds. The engine hands the window only the keys the
// page did not take, so a page that handles a key itself keeps it; the
// window's View menu (Alt+V) and the page's context menu offer the same
// commands whatever the page binds.
class WebWindowBasics final : public QObject {
    Q_OBJECT
public:
    // `window` is the top-level widget whose title follows the page and the
    // parent of `view`, to which the engine sends the keys the page leaves;
    // the find bar goes at the end of `layout`. `preferences` may be null.
    WebWindowBasics(QWidget* window, QWebEngineView* view, QVBoxLayout* layout, platform::Preferences* preferences);
    Q_DISABLE_COPY_MOVE(WebWindowBasics)

    void run(WindowCommand command);
    // Whether the page is what the window shows: a page hidden behind an
    // overlay (an error page, or one gone stale) does not name the window.
    void setPageShown(bool shown);
    [[nodiscard]] FindBar& findBar() const { return *m_findBar; }
    [[nodiscard]] QMenuBar& menuBar() const { return *m_menuBar; }
    // The window's action for `command`.
    [[nodiscard]] QAction* action(WindowCommand command) const;
    // The engine's context menu for the last place the page was clicked (if
    // the page let it have one), with the window's commands after it; the
    // caller owns it.
    [[nodiscard]] QMenu* makeContextMenu() const;
    // The zoom indicator, shown for a moment after each change.
    [[nodiscard]] QLabel& zoomIndicator() const { return *m_zoomIndicator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void zoom(ZoomChange change);
    void applyStoredZoom();
    [[nodiscard]] QString zoomKey() const;
    void showFindBar();
    void closeFindBar();
    void placeZoomIndicator();
    void buildMenus(QVBoxLayout* layout);

    QWidget* m_window;
    QWebEngineView* m_view;
    platform::Preferences* m_preferences;
    FindBar* m_findBar = nullptr;
    QLabel* m_zoomIndicator = nullptr;
    QTimer m_zoomIndicatorTimer;
    QMenuBar* m_menuBar = nullptr;
    bool m_pageShown = true;
    QList<std::pair<WindowCommand, QAction*>> m_actions;
};

} // namespace vandril::webapp
